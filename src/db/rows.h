#pragma once

#include <optional>

#include "db/result.h"
#include "db/row.h"
#include "db/statement.h"

namespace scorebridge::db {

// An iteration over the rows of a statement that it owns, so that the
// statement lives exactly as long as the iteration. A failed step is delivered
// once; from then on, as after the last row, it has ended. So has an iteration
// that was moved from.
class Rows {
 public:
  Rows(Rows&& other) noexcept;
  Rows& operator=(Rows&&) = delete;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  // Resets the statement of an iteration that has not ended, then finalizes it.
  ~Rows();

  // The next row, the end (nullopt), or the failure of the step. A row reads
  // from the iteration's statement, so an iteration about to go hands none out.
  Result<std::optional<Row>> next() &;
  Result<std::optional<Row>> next() && = delete;

 private:
  friend Result<Rows> start(Statement statement, Values values);
  explicit Rows(Statement statement);

  Statement statement_;
  bool ended_ = false;
};

// Binds `values` and starts iterating over the rows of `statement`, which the
// iteration takes over; no row is fetched yet.
Result<Rows> start(Statement statement, Values values = {});

}  // namespace scorebridge::db
