/*
 * Builds the error for a result code; call it before another call on the connection replaces
 * SQLite's message.
 */
#include "db/sqlite_failure.h"

#include <sqlite3.h>

#include "text/utf8.h"

namespace scorebridge::db {

DatabaseError sqlite_failure(sqlite3* db, int code) {
  const char* message = sqlite3_errmsg(db);
  return DatabaseError(SqliteFailure{code, text::utf8_lossy(message ? message : "")});
}

}  // namespace scorebridge::db
