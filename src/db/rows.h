#pragma once

#include <optional>

#include "db/result.h"
#include "db/row.h"
#include "db/statement.h"

namespace scorebridge::db {

// An iteration over the rows of a statement that the caller owns. A failed
// step is delivered once; from then on, as after the last row, it has ended.
class Rows {
 public:
  Rows(Rows&& other) noexcept;
  Rows& operator=(Rows&&) = delete;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  // Resets the statement of an iteration that has not ended.
  ~Rows();

  // The next row, the end (nullopt), or the failure of the step.
  Result<std::optional<Row>> next();

 private:
  friend Result<Rows> start(Statement& statement, Values values);
  explicit Rows(Statement& statement) : statement_(&statement) {}

  Statement* statement_;
  bool ended_ = false;
};

// Binds `values` and starts iterating; no row is fetched yet.
Result<Rows> start(Statement& statement, Values values = {});

}  // namespace scorebridge::db
