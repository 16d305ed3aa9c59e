#pragma once

#include <optional>

#include "db/result.h"
#include "db/row.h"
#include "db/statement.h"

namespace scorebridge::db {

// The first row of a statement that stays compiled after it: the statement is
// stepped once, and reset when this goes, so that it holds no read open
// between its uses. The row is valid while this lives.
class FirstRow {
 public:
  // Steps `statement`, which must have its values bound and outlive this.
  explicit FirstRow(Statement& statement);
  FirstRow(const FirstRow&) = delete;
  FirstRow& operator=(const FirstRow&) = delete;
  ~FirstRow();

  // The row, none (the statement yielded nothing) or the step's failure.
  const Result<std::optional<Row>>& row() const { return row_; }

 private:
  Statement* statement_;
  Result<std::optional<Row>> row_;
};

}  // namespace scorebridge::db
