#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "db/connection.h"
#include "db/first_row.h"
#include "db/result.h"
#include "db/reused_statement.h"
#include "db/row.h"
#include "db/rows.h"
#include "db/statement.h"
#include "db/value.h"

namespace scorebridge::db {

// Runs `sql` once and yields the number of rows it changed. A statement that
// yields a row is an ExecuteReturnedResults.
Result<std::int64_t> execute(Connection& connection, std::string_view sql, Values values = {});

// The rows of `sql` with `values` bound, none fetched yet.
Result<Rows> query(Connection& connection, std::string_view sql, Values values = {});

// Column 0 of the first row of `sql`, read as T (see Row::get). No row is a
// QueryReturnedNoRows; rows after the first are never looked at.
template <class T>
Result<T> lookup(Connection& connection, std::string_view sql, Values values = {}) {
  static_assert(is_column_read_type<T>,
                "lookup<T> reads std::uint32_t, std::int32_t, std::int64_t, double or std::string");
  SB_TRY_ASSIGN(Rows rows, query(connection, sql, values));
  SB_TRY_ASSIGN(const std::optional<Row> first, rows.next());
  if (!first) return tl::make_unexpected(DatabaseError(QueryReturnedNoRows{}));
  return first->get<T>(0);
}

// The same on a statement compiled once for many runs (see ReusedStatement):
// the same results and the same failures, a failed prepare included; the
// statement is left reset.
Result<std::int64_t> execute(ReusedStatement& statement, Values values = {});

template <class T>
Result<T> lookup(ReusedStatement& statement, Values values = {}) {
  static_assert(is_column_read_type<T>,
                "lookup<T> reads std::uint32_t, std::int32_t, std::int64_t, double or std::string");
  SB_TRY_ASSIGN(Statement* const compiled, statement.get());
  SB_TRY(compiled->bind(values));
  const FirstRow first(*compiled);
  SB_TRY_ASSIGN(const std::optional<Row> row, first.row());
  if (!row) return tl::make_unexpected(DatabaseError(QueryReturnedNoRows{}));
  return row->get<T>(0);
}

// Whether `statement` yields a first row: only a step that ran to the end
// says no; a failed step is its error. Nothing is read; the statement is left reset.
Result<bool> exists(Statement& statement, Values values = {});
Result<bool> exists(ReusedStatement& statement, Values values = {});

}  // namespace scorebridge::db
