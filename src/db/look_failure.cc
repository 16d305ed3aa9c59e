/*
 * Tells failures apart by SQLite result code; errors of other kinds are neither.
 */
#include "db/look_failure.h"

#include <sqlite3.h>

namespace scorebridge::db {

bool is_not_a_database(const DatabaseError& error) {
  const auto* failure = error.as<SqliteFailure>();
  return failure != nullptr && (failure->extended_code & 0xFF) == SQLITE_NOTADB;
}

// Compared unmasked, since the primary code SQLITE_READONLY covers other causes too.
bool is_interrupted_change(const DatabaseError& error) {
  const auto* failure = error.as<SqliteFailure>();
  return failure != nullptr && failure->extended_code == SQLITE_READONLY_ROLLBACK;
}

}  // namespace scorebridge::db
