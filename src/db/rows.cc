#include "db/rows.h"

#include <sqlite3.h>

#include <utility>

namespace scorebridge::db {

Result<Rows> start(Statement& statement, Values values) {
  SB_TRY(statement.bind(values));
  return Rows(statement);
}

Rows::Rows(Rows&& other) noexcept
    : statement_(other.statement_), ended_(std::exchange(other.ended_, true)) {}

Rows::~Rows() {
  if (!ended_) statement_->reset();
}

Result<std::optional<Row>> Rows::next() {
  if (ended_) return std::nullopt;
  sqlite3_stmt* stmt = statement_->handle();
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return Row(stmt);
  ended_ = true;
  if (rc == SQLITE_DONE) {
    statement_->reset();
    return std::nullopt;
  }
  return tl::make_unexpected(statement_->step_failure(rc));
}

}  // namespace scorebridge::db
