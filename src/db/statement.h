#pragma once

#include <string_view>

#include "db/connection.h"
#include "db/result.h"
#include "db/value.h"

struct sqlite3_stmt;

namespace scorebridge::db {

// A compiled statement, finalized by its destructor. It must be gone before
// its connection is closed.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds `values` to parameters 1, 2, ...; the first failing bind ends it.
  Result<void> bind(Values values);
  void reset();
  // The failure of a step that returned `rc`: its message is taken before the
  // statement is reset, since the reset may replace it.
  DatabaseError step_failure(int rc);

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend Result<Statement> prepare(Connection& connection, std::string_view sql);
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

  sqlite3_stmt* stmt_ = nullptr;
};

// Compiles the first statement of `sql`; anything after it is ignored.
Result<Statement> prepare(Connection& connection, std::string_view sql);

}  // namespace scorebridge::db
