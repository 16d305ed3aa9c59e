#include "db/first_row.h"

#include <sqlite3.h>

#include "db/statement_access.h"

namespace scorebridge::db {
namespace {

Result<std::optional<Row>> step_first(Statement& statement) {
  sqlite3_stmt* stmt = StatementAccess::handle(statement);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return std::optional<Row>(RowAccess::adopt(stmt));
  if (rc == SQLITE_DONE) return std::optional<Row>();
  return tl::make_unexpected(StatementAccess::step_failure(statement, rc));
}

}  // namespace

FirstRow::FirstRow(Statement& statement) : statement_(&statement), row_(step_first(statement)) {}

// A failed step reset the statement already; resetting it again changes nothing.
FirstRow::~FirstRow() { StatementAccess::reset(*statement_); }

}  // namespace scorebridge::db
