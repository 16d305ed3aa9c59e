#include "support/connection_handle.h"
#include "db/reused_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "connection_fixture.h"
#include "db/queries.h"

namespace scorebridge::db {
namespace {

class ReusedStatements : public ConnectionTest {
 protected:
  void SetUp() override {
    raw_.exec("CREATE TABLE t(x UNIQUE, y); INSERT INTO t VALUES(1,'a'),(2,'b'),(3,'c');");
  }

  // Statements the connection holds compiled, running or not.
  int compiled_statements() {
    int compiled = 0;
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(testing::raw_handle(connection_), nullptr); stmt != nullptr;
         stmt = sqlite3_next_stmt(testing::raw_handle(connection_), stmt)) {
      ++compiled;
    }
    return compiled;
  }
};

// Each use of one reused statement gives what a statement prepared for that use
// alone gives, success or failure, and leaves nothing running between uses.
TEST_F(ReusedStatements, EachUseGivesWhatAOneShotStatementGives) {
  ReusedStatement lookup_y(connection_, "SELECT y FROM t WHERE x=? OR ?");
  ReusedStatement test_x(connection_, "SELECT 1 FROM t WHERE x=?");
  ReusedStatement insert(connection_, "INSERT INTO t VALUES(?,?)");
  struct Case {
    Values values;
    std::string lookup, exists, inserted;
  };
  const Case cases[] = {
      {{2, 0}, "= b", "= 1", "SqliteFailure: UNIQUE constraint failed: t.x"},
      {{9, 0}, "QueryReturnedNoRows: Query returned no rows", "= 0", "= 1"},
      // Several rows: the first; the rest are never stepped to.
      {{7, 1}, "= a", "= 0", "= 1"},
      {{1, 0}, "= a", "= 1", "SqliteFailure: UNIQUE constraint failed: t.x"},
  };
  for (const Case& c : cases) {
    const std::string_view sql_x = "SELECT y FROM t WHERE x=? OR ?";
    EXPECT_EQ(outcome(lookup<std::string>(connection_, sql_x, c.values)), c.lookup);
    EXPECT_EQ(outcome(lookup<std::string>(lookup_y, c.values)), c.lookup);
    EXPECT_EQ(running_statements(testing::raw_handle(connection_)), 0);
    EXPECT_EQ(outcome(exists(test_x, {c.values.begin()[0]})), c.exists);
    EXPECT_EQ(outcome(execute(insert, {c.values.begin()[0], std::string_view("z")})), c.inserted);
    EXPECT_EQ(running_statements(testing::raw_handle(connection_)), 0);
  }
  EXPECT_EQ(compiled_statements(), 3);
  EXPECT_EQ(raw_.value("SELECT group_concat(x) FROM (SELECT x FROM t ORDER BY rowid)"),
            "1,2,3,9,7");
}

// A prepare that fails keeps nothing: each later use prepares anew, failing with
// the same error until what it names is there.
TEST_F(ReusedStatements, AFailedPrepareIsTriedAgainAtTheNextUse) {
  ReusedStatement lookup_u(connection_, "SELECT v FROM u WHERE v=?");
  ReusedStatement insert_u(connection_, "INSERT INTO u VALUES(?)");
  for (int use = 0; use < 2; ++use) {
    EXPECT_EQ(outcome(lookup<std::int32_t>(lookup_u, {5})), "SqliteFailure: no such table: u");
    EXPECT_EQ(outcome(execute(insert_u, {5})), "SqliteFailure: no such table: u");
    EXPECT_EQ(outcome(exists(lookup_u, {5})), "SqliteFailure: no such table: u");
  }
  EXPECT_EQ(compiled_statements(), 0);
  raw_.exec("CREATE TABLE u(v)");
  EXPECT_EQ(outcome(execute(insert_u, {5})), "= 1");
  EXPECT_EQ(outcome(lookup<std::int32_t>(lookup_u, {5})), "= 5");
  EXPECT_EQ(compiled_statements(), 2);
}

// A statement kept compiled follows a schema that another connection changed.
TEST_F(ReusedStatements, AKeptStatementFollowsAChangedSchema) {
  ReusedStatement lookup_y(connection_, "SELECT y FROM t WHERE x=?");
  EXPECT_EQ(outcome(lookup<std::string>(lookup_y, {1})), "= a");
  raw_.exec("ALTER TABLE t RENAME COLUMN y TO w");
  EXPECT_EQ(outcome(lookup<std::string>(connection_, "SELECT y FROM t WHERE x=?", {1})),
            "SqliteFailure: no such column: y");
  EXPECT_EQ(outcome(lookup<std::string>(lookup_y, {1})), "SqliteFailure: no such column: y");
}

}  // namespace
}  // namespace scorebridge::db
