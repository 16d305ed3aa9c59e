/*
 * Steps an owned statement one row at a time; ended_ decides whether it may still be stepped and
 * whether the destructor must reset it. start() binds the values, next() takes each step, and
 * RowItems turns the outcome into a loop item, empty at the end.
 */
#include "db/rows.h"

#include <sqlite3.h>

#include <utility>

#include "db/statement_access.h"

namespace scorebridge::db {

Result<Rows> start(Statement statement, Values values) {
  SB_TRY(statement.bind(values));
  return Rows(std::move(statement));
}

RowItems& RowItems::operator++() {
  Result<std::optional<Row>> next = rows_->next();
  if (!next) {
    item_.emplace(tl::make_unexpected(std::move(next).error()));
  } else if (*next) {
    item_.emplace(**next);
  } else {
    item_.reset();
  }
  return *this;
}

Rows::Rows(Statement statement) : statement_(std::move(statement)) {}

// Marking the source as ended keeps its destructor from resetting a statement it gave away.
Rows::Rows(Rows&& other) noexcept
    : statement_(std::move(other.statement_)), ended_(std::exchange(other.ended_, true)) {}

Rows::~Rows() {
  if (!ended_) StatementAccess::reset(statement_);
}

Result<std::optional<Row>> Rows::next() & {
  if (ended_) return std::nullopt;
  sqlite3_stmt* stmt = StatementAccess::handle(statement_);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return Row(stmt);
  // Set for failure and end alike: another sqlite3_step would run the statement again from its
  // start.
  ended_ = true;
  if (rc == SQLITE_DONE) {
    StatementAccess::reset(statement_);
    return std::nullopt;
  }
  return tl::make_unexpected(StatementAccess::step_failure(statement_, rc));
}

}  // namespace scorebridge::db
