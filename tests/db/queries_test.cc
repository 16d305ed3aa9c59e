/*
 * Checks what running SQL through execute, lookup and exists gives back: a count of changed rows,
 * a value, a yes or no, or a failure. The calls under test go through connection_, while raw_, a
 * second connection, fills the table and reads back what was committed. outcome turns a result
 * into text, "= 2" for a success or the error's name and message for a failure, and the tests
 * compare those texts.
 */
#include "db/queries.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "connection_fixture.h"
#include "db/statement.h"

namespace scorebridge::db {
namespace {

class Queries : public ConnectionTest {
 protected:
  // The stored order 2, 3, 1 neither rises nor falls, so a test can tell the first row, 2, from
  // the largest, 3, and the smallest, 1.
  void SetUp() override { raw_.exec("CREATE TABLE t(x); INSERT INTO t VALUES(2),(3),(1);"); }
};

TEST_F(Queries, ExecuteCountsTheChangedRows) {
  EXPECT_EQ(outcome(execute(connection_, "INSERT INTO t VALUES(4),(5)")), "= 2");
  // The table now holds 2, 3, 1, 4, 5; the update turns 3, 4 and 5 into 13, 14 and 15, so the
  // count is 3.
  EXPECT_EQ(outcome(execute(connection_, "UPDATE t SET x = x + 10 WHERE x > ?", {std::int64_t{2}})),
            "= 3");
  EXPECT_EQ(outcome(execute(connection_, "DELETE FROM t WHERE x = ?", {99})), "= 0");
  EXPECT_EQ(raw_.value("SELECT group_concat(x) FROM t"), "2,13,1,14,15");
}

TEST_F(Queries, ExecuteFailures) {
  struct Case {
    const char* sql;
    std::string expected;
  };
  const Case cases[] = {
      {"SELECT x FROM t",
       "ExecuteReturnedResults: Execute returned results - did you mean to call query?"},
      {"INSERT INTO missing VALUES(1)", "SqliteFailure: no such table: missing"},
      {"INSERT INTO t(nope) VALUES(1)", "SqliteFailure: table t has no column named nope"},
      {"INSRT INTO t VALUES(1)", "SqliteFailure: near \"INSRT\": syntax error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(execute(connection_, c.sql)), c.expected) << c.sql;
  }
  // One value too many: the failing bind ends the statement before it runs.
  EXPECT_EQ(outcome(execute(connection_, "INSERT INTO t VALUES(?)", {7, 8})),
            "SqliteFailure: column index out of range");
  EXPECT_EQ(raw_.value("SELECT count(*) FROM t"), "3");
}

TEST_F(Queries, ExecuteRunsOnlyTheFirstStatementOfTheText) {
  EXPECT_EQ(outcome(execute(connection_, "INSERT INTO t VALUES(9); DROP TABLE t")), "= 1");
  EXPECT_EQ(raw_.value("SELECT count(*) FROM t"), "4");
}

TEST_F(Queries, SwitchingForeignKeysOffIsReportedBack) {
  ASSERT_TRUE(execute(connection_, "PRAGMA foreign_keys = ON"));
  EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "PRAGMA foreign_keys")), "= 1");
  EXPECT_EQ(outcome(execute(connection_, "PRAGMA foreign_keys = OFF")), "= 0");
  EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "PRAGMA foreign_keys")), "= 0");
}

TEST_F(Queries, LookupReadsColumnZeroOfTheFirstRow) {
  EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "SELECT x FROM t ORDER BY x DESC")), "= 3");
  EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "SELECT x, 'a' FROM t")), "= 2");
  EXPECT_EQ(outcome(lookup<std::string>(connection_, "SELECT 'x' || x FROM t WHERE x = ?", {1})),
            "= x1");
  EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "SELECT x FROM t WHERE x > ?", {5})),
            "QueryReturnedNoRows: Query returned no rows");
  // The first row gives 2 * 1073741824 = 2147483648, one more than an int32 can hold. SQLite
  // computes it in 64 bits, so the failure comes from the read, not from the statement.
  EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "SELECT x * 1073741824 FROM t")),
            "IntegralValueOutOfRange: Integer 2147483648 out of range at index 0");
  EXPECT_EQ(outcome(lookup<std::string>(connection_, "SELECT path FROM charts")),
            "SqliteFailure: no such table: charts");
}

TEST_F(Queries, LookupDeliversAFailingStep) {
  register_fail_on(testing::raw_handle(connection_));
  EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "SELECT fail_on(x, 2) FROM t")),
            "SqliteFailure: fail_on hit 2");
}

TEST_F(Queries, ExistsAnswersYesOrNoAndLeavesTheStatementReset) {
  register_fail_on(testing::raw_handle(connection_));
  Statement statement = prepare(connection_, "SELECT fail_on(x, 3) FROM t WHERE x = ?").value();
  struct Case {
    std::int64_t x;
    std::string expected;
  };
  // The failing 3 comes before 2, so the last case shows that the statement works again after an
  // error.
  const Case cases[] = {
      {1, "= 1"},
      {5, "= 0"},
      {3, "SqliteFailure: fail_on hit 3"},
      {2, "= 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(exists(statement, {c.x})), c.expected) << c.x;
    // A match is found without stepping to the end, so the statement would still count as running
    // had exists not reset it.
    EXPECT_EQ(running_statements(testing::raw_handle(connection_)), 0) << c.x;
  }
}

}  // namespace
}  // namespace scorebridge::db
