#pragma once

// Included by the access layer's own sources only: outside src/db a statement
// is prepared, bound, iterated and tested, and its handle is out of reach.

#include "db/database_error.h"
#include "db/row.h"
#include "db/statement.h"

struct sqlite3_stmt;

namespace scorebridge::db {

// The layer's way into a Statement, kept in one place.
class StatementAccess {
 public:
  static Statement adopt(sqlite3_stmt* stmt) { return Statement(stmt); }
  static sqlite3_stmt* handle(const Statement& statement) { return statement.stmt_; }
  static void reset(Statement& statement) { statement.reset(); }
  // The failure of a step that returned `rc`: its message is taken before the
  // statement is reset, since the reset may replace it.
  static DatabaseError step_failure(Statement& statement, int rc) {
    return statement.step_failure(rc);
  }
};

// The layer's way to hand out the current row of a statement it steps itself.
class RowAccess {
 public:
  static Row adopt(sqlite3_stmt* stmt) { return Row(stmt); }
};

}  // namespace scorebridge::db
