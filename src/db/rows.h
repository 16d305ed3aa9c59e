#pragma once

#include <optional>

#include "db/result.h"
#include "db/row.h"
#include "db/statement.h"

namespace scorebridge::db {

class Rows;

// The items of a range-for over Rows: each a row, or the failed step that is
// the last item; a row is valid until the loop goes on to the next item.
class RowItems {
 public:
  struct End {};

  const Result<Row>& operator*() const { return *item_; }
  RowItems& operator++();
  bool operator!=(End) const { return item_.has_value(); }

 private:
  friend class Rows;
  explicit RowItems(Rows& rows) : rows_(&rows) { ++*this; }

  Rows* rows_;
  std::optional<Result<Row>> item_;
};

// An iteration over the rows of a statement that it owns, so that the
// statement lives exactly as long as the iteration. A failed step is delivered
// once; from then on, as after the last row, it has ended. So has an iteration
// that was moved from.
//
//   for (const Result<Row>& item : rows) { if (!item) ...failed step...; }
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

  // The items from here to the end, as next() delivers them.
  RowItems begin() & { return RowItems(*this); }
  RowItems::End end() & { return {}; }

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
