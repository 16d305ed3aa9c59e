#pragma once

#include <cstdint>
#include <string_view>

#include "db/connection.h"
#include "db/result.h"
#include "db/statement.h"
#include "db/value.h"

namespace scorebridge::db {

// Runs `sql` once and yields the number of rows it changed. A statement that
// yields a row is an ExecuteReturnedResults.
Result<std::int64_t> execute(Connection& connection, std::string_view sql, Values values = {});

// Column 0 of the first row of `sql`, read as T (see Row::get). No row is a
// QueryReturnedNoRows; rows after the first are never looked at.
template <class T>
Result<T> lookup(Connection& connection, std::string_view sql, Values values = {});

// Succeeds when `statement` yields a first row; QueryReturnedNoRows when it
// yields none. Nothing is read; the statement is left reset.
Result<void> exists(Statement& statement, Values values = {});

}  // namespace scorebridge::db
