#pragma once

#include "db/connection.h"
#include "db/result.h"

namespace scorebridge::db {

// One write transaction (BEGIN IMMEDIATE), rolled back on the way out unless
// it was committed, so that no path out of a transaction leaves it open.
class Transaction {
 public:
  // Takes the write lock at once, so that what is read inside the transaction
  // holds until its commit.
  static Result<Transaction> begin_immediate(Connection& connection);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // After a failed commit the transaction is still rolled back on the way out.
  Result<void> commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}

  Connection* connection_;
  bool committed_ = false;
};

}  // namespace scorebridge::db
