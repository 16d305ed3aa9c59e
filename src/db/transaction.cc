#include "db/transaction.h"

#include <string_view>

#include "db/queries.h"

namespace scorebridge::db {
namespace {

constexpr std::string_view kBegin = "BEGIN IMMEDIATE";
constexpr std::string_view kCommit = "COMMIT";
constexpr std::string_view kRollback = "ROLLBACK";

}  // namespace

Result<Transaction> Transaction::begin_immediate(Connection& connection) {
  SB_TRY(execute(connection, kBegin));
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(other.connection_), committed_(other.committed_) {
  other.connection_ = nullptr;
}

Transaction::~Transaction() {
  // A failed statement may have ended the transaction already; then there is
  // nothing to undo, and the rollback's own failure says nothing.
  if (connection_ != nullptr && !committed_) (void)execute(*connection_, kRollback);
}

Result<void> Transaction::commit() {
  SB_TRY(execute(*connection_, kCommit));
  committed_ = true;
  return {};
}

}  // namespace scorebridge::db
