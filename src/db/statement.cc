/*
 * Carries a statement from SQL text through binding to its release. prepare() compiles the text
 * and gives the handle to a Statement, bind() fills its parameters, and the destructor finalizes
 * it. Failures take SQLite's message from the connection before any cleanup call can replace it.
 */
#include "db/statement.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "db/connection_access.h"
#include "db/overloaded.h"
#include "db/sqlite_failure.h"
#include "db/statement_access.h"

namespace scorebridge::db {
namespace {

int bind_one(sqlite3_stmt* stmt, int index, const Value& value) {
  // Unsigned values are widened to 64 bits, so 4294967295 is stored as itself and not as -1.
  return std::visit(Overloaded{
                        [&](std::uint32_t v) { return sqlite3_bind_int64(stmt, index, v); },
                        [&](std::int32_t v) { return sqlite3_bind_int64(stmt, index, v); },
                        [&](std::int64_t v) { return sqlite3_bind_int64(stmt, index, v); },
                        [&](double v) { return sqlite3_bind_double(stmt, index, v); },
                        [&](std::string_view v) {
                          // A null pointer would bind NULL; the empty text must stay a text.
                          const char* data = v.data() != nullptr ? v.data() : "";
                          // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the
                          // caller's view may end before the statement is stepped.
                          return sqlite3_bind_text64(stmt, index, data, v.size(), SQLITE_TRANSIENT,
                                                     SQLITE_UTF8);
                        },
                    },
                    value);
}

}  // namespace

Result<Statement> prepare(Connection& connection, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(ConnectionAccess::handle(connection), sql.data(),
                                    static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    DatabaseError error = sqlite_failure(ConnectionAccess::handle(connection), rc);
    sqlite3_finalize(stmt);
    return tl::make_unexpected(std::move(error));
  }
  // A text of only blanks or comments compiles to no statement at all; stepping
  // that would fail later with a misleading message.
  if (stmt == nullptr) {
    return tl::make_unexpected(
        DatabaseError(SqliteFailure{SQLITE_MISUSE, "no statement in: " + std::string(sql)}));
  }
  return StatementAccess::adopt(stmt);
}

// The source is left with a null handle, which sqlite3_finalize accepts as a no-op, so only one
// owner releases the statement.
Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// SQLite numbers parameters from 1: two values go to parameters 1 and 2, and a value too many
// fails with SQLITE_RANGE. The statement must be reset first, as SQLite refuses to bind one that
// is mid-run. A parameter given no value keeps its earlier binding, since a reset does not clear
// bindings.
Result<void> Statement::bind(Values values) {
  int index = 1;
  for (const Value& value : values) {
    const int rc = bind_one(stmt_, index, value);
    if (rc != SQLITE_OK) return tl::make_unexpected(sqlite_failure(sqlite3_db_handle(stmt_), rc));
    ++index;
  }
  return {};
}

// The returned code is dropped because it only repeats the failure of the last step.
void Statement::reset() { sqlite3_reset(stmt_); }

DatabaseError Statement::step_failure(int rc) {
  DatabaseError error = sqlite_failure(sqlite3_db_handle(stmt_), rc);
  reset();
  return error;
}

}  // namespace scorebridge::db
