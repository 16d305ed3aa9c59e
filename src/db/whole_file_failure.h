#pragma once

#include "db/database_error.h"
#include "db/result.h"

namespace scorebridge::db {

// Whether `error` says that the database file as a whole can no longer be
// opened, read or written: an I/O error, a file that cannot be opened, one that
// has become read-only or been moved away, a full disk, a damaged file. Every
// later statement on that connection would fail alike, so a run stops there.
// A lock held too long, a refused constraint, a value that cannot be read or a
// statement the file's tables do not fit concern one item only: false.
bool is_whole_file_failure(const DatabaseError& error);

// `error` itself when it is a whole-file failure, for SB_TRY to hand back
// once the item's line is out; success otherwise, and the item alone is lost.
Result<void> stop_on_whole_file_failure(const DatabaseError& error);

}  // namespace scorebridge::db
