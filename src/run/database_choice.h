#pragma once

#include <optional>
#include <string>

namespace scorebridge {

// The checks that the two dialogs run on each pick: the sentence that
// refuses the file, or nothing when it can serve. They only look at the file.

// The old database: one the player can read, in the old layout, with scores
// or collection entries to carry over.
std::optional<std::string> refuse_as_old_database(const std::string& path);

// The new database: another file than `old_path`, in the new layout, holding
// songs among which the run finds one of the old database's (a chart of a
// score, or a song folder of a collection entry), that the player can write,
// in a folder where its journal can be made.
std::optional<std::string> refuse_as_new_database(const std::string& path,
                                                  const std::string& old_path);

}  // namespace scorebridge
