#include "db/failure_reach.h"

#include <sqlite3.h>

namespace scorebridge::db {

FailureReach reach_of(const DatabaseError& error) {
  // Not opened at all, as the file that was checked is no longer there: the
  // file as a whole, though SQLite never saw it.
  if (error.as<ChangedSinceCheck>() != nullptr) return FailureReach::whole_file;
  const auto* failure = error.as<SqliteFailure>();
  if (failure == nullptr) return FailureReach::item;
  // The file layer's own allocation failed: memory, not the file.
  if (failure->extended_code == SQLITE_IOERR_NOMEM) return FailureReach::memory;
  // Each family by its primary code, so that every extended code of it (a
  // short read, a journal that cannot be made, a file moved under the run,
  // a damaged index, a lock met while recovering a WAL) counts as its family does.
  switch (failure->extended_code & 0xFF) {
    case SQLITE_BUSY:
      return FailureReach::lock;
    case SQLITE_NOMEM:
      return FailureReach::memory;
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
      return FailureReach::whole_file;
    default:
      return FailureReach::item;
  }
}

WholeFileKind whole_file_kind(const DatabaseError& error) {
  const auto* failure = error.as<SqliteFailure>();
  if (failure == nullptr) return WholeFileKind::other;
  switch (failure->extended_code & 0xFF) {
    case SQLITE_FULL:
      return WholeFileKind::full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return WholeFileKind::read_only;
    default:
      return WholeFileKind::other;
  }
}

}  // namespace scorebridge::db
