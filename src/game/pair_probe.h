#pragma once

#include <string>

#include "game/database_probe.h"

namespace scorebridge::game {

// Whether an old database holds anything that a run would carry over.
enum class OldItems {
  Some,
  None,     // no score rows and no collection entries
  Unknown,  // could not be told: a table missing, locked, damaged
};

// What the first dialog's check needs to know of a file.
struct OldProbe {
  DatabaseContent content = DatabaseContent::Unknown;
  // Looked for only in a file that may be in the old layout.
  OldItems items = OldItems::Unknown;
};

// Looks at the file once without changing it: opened only for reading, with
// no lock taken or waited for, nothing written to it, beside it or to the
// temporary folder, and no copy made. The last writes of a WAL-mode file that
// are still in its -wal journal are seen; a hot rollback journal is neither
// played back nor ignored. Within a LookDeadline (db/look_deadline.h), what
// the limit cuts short reads as Unknown.
OldProbe probe_old_database(const std::string& path);

// What a run over the pair would find of the old database's songs in the new one.
struct PairLinks {
  enum class Kind {
    // One old score's chart or one old collection entry's song folder is found
    // by the run's own lookups.
    Some,
    // The new database holds no chart and no song folder.
    NoSongs,
    // Nothing is found as the paths lie, but old paths are found once their
    // leading folders are replaced: the songs folder moved.
    FolderMoved,
    // Nothing is found as the paths lie, but old paths are found in the same
    // folders once the letters' case is set aside.
    LetterCaseDiffers,
    // Nothing is found, and no such move explains it.
    None,
    // Could not be told: a table or column missing, locked, damaged, or the
    // old database's items lead to no path in it.
    Unknown,
  };
  Kind kind = Kind::Unknown;
  // For FolderMoved and LetterCaseDiffers: where the old database has its
  // songs and where the new one has them, as the files hold them.
  std::string old_folder;
  std::string new_folder;
};

// What the second dialog's check needs to know of a file and the old one.
struct NewProbe {
  DatabaseContent content = DatabaseContent::Unknown;
  // Looked for only in a file that may be in the new layout.
  PairLinks links;
};

// Looks at both files once, as probe_old_database looks at one, each table that it needs
// read once to find a link, and once more only when none is found. A path is
// found exactly as the run finds it: bound as text to the new database's
// lookup of a chart or a song folder, so that the column's own collation and
// affinity apply. Within a LookDeadline, links cut short by the limit are
// Unknown.
NewProbe probe_new_database(const std::string& path, const std::string& old_path);

}  // namespace scorebridge::game
