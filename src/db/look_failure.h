#pragma once

#include "db/database_error.h"

namespace scorebridge::db {

// What a failed first read of a file says of it, for those who must tell a
// player why the file cannot serve without knowing SQLite's result codes.

// The file is not an SQLite database.
bool is_not_a_database(const DatabaseError& error);

// A hot rollback journal lies beside the file: a writer died in the middle of
// a change that only a connection that may write can play back.
bool is_interrupted_change(const DatabaseError& error);

}  // namespace scorebridge::db
