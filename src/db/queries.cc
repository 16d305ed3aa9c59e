#include "db/queries.h"

#include <sqlite3.h>

#include "db/statement_access.h"

namespace scorebridge::db {
namespace {

// Steps once and turns anything but a row into the error it stands for. The
// statement is reset on every path but a row.
Result<void> step_to_first_row(Statement& statement) {
  const int rc = sqlite3_step(StatementAccess::handle(statement));
  if (rc == SQLITE_ROW) return {};
  if (rc == SQLITE_DONE) {
    StatementAccess::reset(statement);
    return tl::make_unexpected(DatabaseError(QueryReturnedNoRows{}));
  }
  return tl::make_unexpected(StatementAccess::step_failure(statement, rc));
}

// SQLite gives the write lock back after the commit point and reports a
// failure to do so as the statement's error, although the change is on disk
// by then: such a statement took effect, and calling it failed would report a
// stored row as lost.
bool took_effect_before_failing(sqlite3* db, int rc) {
  return rc == SQLITE_IOERR_UNLOCK && sqlite3_get_autocommit(db) != 0;
}

}  // namespace

Result<std::int64_t> execute(Connection& connection, std::string_view sql, Values values) {
  SB_TRY_ASSIGN(Statement statement, prepare(connection, sql));
  SB_TRY(statement.bind(values));
  const int rc = sqlite3_step(StatementAccess::handle(statement));
  if (rc == SQLITE_DONE || took_effect_before_failing(connection.handle(), rc)) {
    StatementAccess::reset(statement);
    return static_cast<std::int64_t>(sqlite3_changes(connection.handle()));
  }
  if (rc == SQLITE_ROW) {
    StatementAccess::reset(statement);
    return tl::make_unexpected(DatabaseError(ExecuteReturnedResults{}));
  }
  return tl::make_unexpected(StatementAccess::step_failure(statement, rc));
}

Result<void> exists(Statement& statement, Values values) {
  SB_TRY(statement.bind(values));
  SB_TRY(step_to_first_row(statement));
  StatementAccess::reset(statement);
  return {};
}

}  // namespace scorebridge::db
