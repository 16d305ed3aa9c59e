#pragma once

#include "db/database_error.h"

struct sqlite3;

namespace scorebridge::db {

// The SqliteFailure for `code`, with the connection's current message. Call it
// right after the failing call, before anything else runs on the connection.
DatabaseError sqlite_failure(sqlite3* db, int code);

}  // namespace scorebridge::db
