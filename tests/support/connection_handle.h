#pragma once

// The tests' one way to the raw handle of a connection under test, for what
// only SQLite's own interface does to it: a busy wait of the test's length, a
// function or a collation that fails on demand, a look at its statements.
// The program itself never reaches the handle outside src/db.

#include "db/connection_access.h"

struct sqlite3;

namespace scorebridge::testing {

inline sqlite3* raw_handle(const db::Connection& connection) {
  return db::ConnectionAccess::handle(connection);
}

}  // namespace scorebridge::testing
