#include "db/whole_file_failure.h"

#include <sqlite3.h>

namespace scorebridge::db {

bool is_whole_file_failure(const DatabaseError& error) {
  const auto* failure = error.as<SqliteFailure>();
  if (failure == nullptr) return false;
  // Each family by its primary code, so that every extended code of it (a
  // short read, a journal that cannot be made, a file moved under the run,
  // a damaged index) counts as its family does.
  switch (failure->extended_code & 0xFF) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    // The account may no longer reach the file (a lock refused for want of
    // permission), or the file can grow no further on this system.
    case SQLITE_PERM:
    case SQLITE_NOLFS:
      return true;
    default:
      return false;
  }
}

Result<void> stop_on_whole_file_failure(const DatabaseError& error) {
  if (is_whole_file_failure(error)) return tl::make_unexpected(error);
  return {};
}

}  // namespace scorebridge::db
