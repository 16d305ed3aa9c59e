/*
 * Checks a guard that opens a transaction, keeps its writes when commit succeeds, and otherwise
 * rolls them back when it is destroyed. Several tests put the guard in an inner block and look at
 * the state after it, since the rollback happens in the destructor. Whether a transaction is open
 * is asked of connection_; rows are read through raw_, a second connection, which sees committed
 * data only.
 */
#include "db/transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <utility>

#include "connection_fixture.h"
#include "db/queries.h"

namespace scorebridge::db {
namespace {

class TransactionGuard : public ConnectionTest {
 protected:
  void SetUp() override {
    // Two tables are built to fail at chosen moments. The deferred key of c lets a bad row in and
    // fails at COMMIT; the conflict clause of t makes a repeated x end the whole transaction at
    // once.
    raw_.exec(
        "CREATE TABLE p(id INTEGER PRIMARY KEY);"
        "CREATE TABLE c(pid REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TABLE t(x UNIQUE ON CONFLICT ROLLBACK); INSERT INTO t VALUES(1);");
    // SQLite keeps this setting per connection and ignores a change to it inside a transaction, so
    // it is made here, before a test begins one.
    ASSERT_TRUE(execute(connection_, "PRAGMA foreign_keys = ON"));
  }

  bool in_transaction() { return sqlite3_get_autocommit(testing::raw_handle(connection_)) == 0; }
  std::string rows_of_t() { return raw_.value("SELECT group_concat(x) FROM t"); }
};

TEST_F(TransactionGuard, TakesTheWriteLockAtOnce) {
  // A plain BEGIN would take no lock until the first read or write, and the insert through raw_
  // would go through.
  auto transaction = Transaction::begin_immediate(connection_);
  ASSERT_TRUE(transaction) << transaction.error().description();
  EXPECT_TRUE(in_transaction());
  // Another connection can no longer write, before this one wrote anything.
  EXPECT_EQ(sqlite3_exec(raw_.handle(), "INSERT INTO t VALUES(9)", nullptr, nullptr, nullptr),
            SQLITE_BUSY);
}

TEST_F(TransactionGuard, KeepsOnlyWhatItCommitted) {
  struct Case {
    const char* name;
    const char* write;
    bool commit;
    std::string expected_rows;
  };
  const Case cases[] = {
      {"committed", "INSERT INTO t VALUES(2)", true, "1,2"},
      {"left without a commit", "INSERT INTO t VALUES(2)", false, "1"},
      // The statement's own conflict clause ended the transaction: the guard's
      // rollback finds none and fails without a word.
      {"ended by its statement", "INSERT INTO t VALUES(1)", false, "1"},
  };
  for (const Case& c : cases) {
    {
      auto transaction = Transaction::begin_immediate(connection_);
      ASSERT_TRUE(transaction) << c.name;
      (void)execute(connection_, c.write);
      if (c.commit) {
        EXPECT_TRUE(transaction->commit()) << c.name;
      }
    }
    EXPECT_FALSE(in_transaction()) << c.name;
    EXPECT_EQ(rows_of_t(), c.expected_rows) << c.name;
    // Back to the single row 1 that the next case starts from; the third case also needs it there
    // for its insert to collide.
    raw_.exec("DELETE FROM t WHERE x <> 1");
  }
}

TEST_F(TransactionGuard, AFailedCommitIsRolledBackOnTheWayOut) {
  {
    auto transaction = Transaction::begin_immediate(connection_).value();
    // p is empty, so 5 refers to nothing, yet the insert passes: the key is checked at the commit.
    ASSERT_TRUE(execute(connection_, "INSERT INTO c VALUES(5)"));
    const auto committed = transaction.commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(failure(committed.error()), "SqliteFailure: FOREIGN KEY constraint failed");
    // SQLite keeps the transaction open after such a commit.
    EXPECT_TRUE(in_transaction());
  }
  EXPECT_FALSE(in_transaction());
  EXPECT_EQ(raw_.value("SELECT count(*) FROM c"), "0");
}

TEST_F(TransactionGuard, AMovedGuardIsTheOneThatCommitsOrRollsBack) {
  std::optional<Transaction> kept;
  {
    auto begun = Transaction::begin_immediate(connection_);
    ASSERT_TRUE(begun);
    kept.emplace(std::move(*begun));
  }
  // The guard moved from has ended without touching the transaction.
  EXPECT_TRUE(in_transaction());
  ASSERT_TRUE(execute(connection_, "INSERT INTO t VALUES(3)"));
  ASSERT_TRUE(kept->commit());
  kept.reset();
  EXPECT_FALSE(in_transaction());
  EXPECT_EQ(rows_of_t(), "1,3");
}

TEST_F(TransactionGuard, ABeginThatFailsHoldsNothing) {
  ASSERT_TRUE(execute(connection_, "BEGIN"));
  const auto nested = Transaction::begin_immediate(connection_);
  ASSERT_FALSE(nested);
  EXPECT_EQ(failure(nested.error()),
            "SqliteFailure: cannot start a transaction within a transaction");
  // The outer transaction is not the failed guard's to roll back.
  EXPECT_TRUE(in_transaction());
  ASSERT_TRUE(execute(connection_, "ROLLBACK"));
}

}  // namespace
}  // namespace scorebridge::db
