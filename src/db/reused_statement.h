#pragma once

#include <optional>
#include <string_view>

#include "db/connection.h"
#include "db/result.h"
#include "db/statement.h"

namespace scorebridge::db {

// A statement run again and again on one connection, compiled at its first use
// and kept, reset, for the uses after it, so that a statement run for every
// item of a long loop is compiled once. A prepare that fails keeps nothing:
// the next use prepares anew and fails, or succeeds, just as a statement
// prepared for that use alone would. It must be gone before its connection is
// closed, like any statement.
class ReusedStatement {
 public:
  // `sql` must outlive the statement (the layouts' statement texts do).
  ReusedStatement(Connection& connection, std::string_view sql)
      : connection_(&connection), sql_(sql) {}
  ReusedStatement(ReusedStatement&&) noexcept = default;
  ReusedStatement& operator=(ReusedStatement&&) = delete;
  ReusedStatement(const ReusedStatement&) = delete;
  ReusedStatement& operator=(const ReusedStatement&) = delete;
  ~ReusedStatement() = default;

  // The compiled statement, reset, prepared now if no earlier use did.
  Result<Statement*> get();
  Connection& connection() const { return *connection_; }

 private:
  Connection* connection_;
  std::string_view sql_;
  std::optional<Statement> statement_;
};

}  // namespace scorebridge::db
