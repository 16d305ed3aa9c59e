#pragma once

#include <optional>
#include <string>

namespace scorebridge {

// The checks that the two dialogs run on each pick: the sentence that
// refuses the file, or nothing when it can serve. They only look at the file.

// The old database: one the player can read, in the old layout.
std::optional<std::string> refuse_as_old_database(const std::string& path);

// The new database: another file than `old_path`, in the new layout, that the
// player can write, in a folder where its journal can be made.
std::optional<std::string> refuse_as_new_database(const std::string& path,
                                                  const std::string& old_path);

}  // namespace scorebridge
