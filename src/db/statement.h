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

 private:
  // Stepping, resetting and the raw handle belong to the access layer alone;
  // its sources reach them through StatementAccess (db/statement_access.h).
  friend class StatementAccess;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  void reset();
  DatabaseError step_failure(int rc);

  sqlite3_stmt* stmt_ = nullptr;
};

// Compiles the first statement of `sql`; anything after it is ignored.
Result<Statement> prepare(Connection& connection, std::string_view sql);

}  // namespace scorebridge::db
