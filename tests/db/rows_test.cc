/*
 * Checks how an iteration started from a prepared statement hands out its rows. start binds the
 * values and gives a Rows, whose next() delivers a row, a failure or the end; deliveries writes
 * down a fixed number of such calls as text, so that tests can also look past the end. Other tests
 * concern ownership: the Rows holds its statement, and SQLite is asked which statements of the
 * connection are still running or prepared.
 */
#include "db/rows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <utility>
#include <vector>

#include "connection_fixture.h"
#include "db/queries.h"
#include "support/connection_handle.h"

namespace scorebridge::db {
namespace {

class RowIteration : public ConnectionTest {
 protected:
  void SetUp() override {
    raw_.exec("CREATE TABLE t(x); INSERT INTO t VALUES(1),(2),(3),(4);");
    // SQLite functions belong to the connection they are registered on, so a statement that calls
    // fail_on must be prepared on connection_, not on raw_.
    register_fail_on(testing::raw_handle(connection_));
  }

  // What each of `calls` calls of next() delivers: the row's column 0 read as
  // u32, the failure, or "end".
  static std::vector<std::string> deliveries(Rows& rows, int calls) {
    std::vector<std::string> seen;
    for (int i = 0; i < calls; ++i) {
      auto row = rows.next();
      // The result nests: outside, whether the step worked; inside, whether there was a row. The
      // outside has to be checked first. A failed column read is a third thing: it shows up
      // through outcome in the last branch, though the step succeeded.
      if (!row) {
        seen.push_back(failure(row.error()));
      } else if (!*row) {
        seen.emplace_back("end");
      } else {
        seen.push_back(outcome((*row)->get<std::uint32_t>(0)));
      }
    }
    return seen;
  }
};

TEST_F(RowIteration, DeliversEveryRowThenTheEndForGood) {
  Rows rows = start(prepare(connection_, "SELECT x FROM t WHERE x > ?").value(), {1}).value();
  // Rows 2, 3 and 4 pass the filter. The fifth call matters: SQLite starts a finished statement
  // over when it is stepped again, which would give "= 2" instead of a second "end".
  EXPECT_EQ(deliveries(rows, 5), (std::vector<std::string>{"= 2", "= 3", "= 4", "end", "end"}));
}

TEST_F(RowIteration, FailedStepIsDeliveredOnceThenTheEnd) {
  Rows rows = start(prepare(connection_, "SELECT fail_on(x, 2) FROM t").value()).value();
  EXPECT_EQ(deliveries(rows, 5),
            (std::vector<std::string>{"= 1", "SqliteFailure: fail_on hit 2", "end", "end", "end"}));
  // rows is still alive here, so the failed step ended the statement, not the destructor.
  EXPECT_EQ(running_statements(testing::raw_handle(connection_)), 0);
  EXPECT_EQ(outcome(execute(connection_, "INSERT INTO t VALUES(5)")), "= 1");
}

// A range-for goes over the same items: every row, and a failed step as its
// last item; an iteration that has ended yields none.
TEST_F(RowIteration, RangeForDeliversTheItemsOfNext) {
  const auto items = [](Rows& rows) {
    std::vector<std::string> seen;
    for (const Result<Row>& item : rows) {
      seen.push_back(item ? outcome(item->get<std::uint32_t>(0)) : failure(item.error()));
    }
    return seen;
  };
  Rows all = start(prepare(connection_, "SELECT x FROM t").value()).value();
  EXPECT_EQ(items(all), (std::vector<std::string>{"= 1", "= 2", "= 3", "= 4"}));
  EXPECT_EQ(items(all), std::vector<std::string>{});

  Rows failing = start(prepare(connection_, "SELECT fail_on(x, 3) FROM t").value()).value();
  EXPECT_EQ(items(failing),
            (std::vector<std::string>{"= 1", "= 2", "SqliteFailure: fail_on hit 3"}));
  EXPECT_EQ(running_statements(testing::raw_handle(connection_)), 0);
}

TEST_F(RowIteration, FailedReadDoesNotEndTheIteration) {
  raw_.exec("UPDATE t SET x = 'two' WHERE x = 2; UPDATE t SET x = -3 WHERE x = 3;");
  Rows rows = start(prepare(connection_, "SELECT x FROM t").value()).value();
  // The column has no declared type, so 'two' stays text. Rows 2 and 3 fail when read, not when
  // stepped to, and row 4 still comes.
  EXPECT_EQ(deliveries(rows, 5),
            (std::vector<std::string>{
                "= 1", "InvalidColumnType: Invalid column type Text at index: 0, name: x",
                "IntegralValueOutOfRange: Integer -3 out of range at index 0", "= 4", "end"}));
}

TEST_F(RowIteration, OtherStatementsRunWhileItIsOpen) {
  raw_.exec("CREATE TABLE copy(x)");
  Rows rows = start(prepare(connection_, "SELECT x FROM t").value()).value();
  int seen = 0;
  while (auto row = rows.next().value()) {
    const std::uint32_t x = row->get<std::uint32_t>(0).value();
    ASSERT_EQ(outcome(execute(connection_, "INSERT INTO copy VALUES(?)", {x * 10})), "= 1");
    EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "SELECT count(*) FROM copy")),
              "= " + std::to_string(++seen));
  }
  EXPECT_EQ(raw_.value("SELECT group_concat(x) FROM copy"), "10,20,30,40");
}

TEST_F(RowIteration, ReleasingARunningIterationReleasesItsStatement) {
  {
    Rows rows = start(prepare(connection_, "SELECT x FROM t").value()).value();
    ASSERT_TRUE(rows.next().value());
    EXPECT_EQ(running_statements(testing::raw_handle(connection_)), 1);
  }
  // Nothing is left prepared on the connection, so the iteration finalized its statement rather
  // than just resetting it.
  EXPECT_EQ(sqlite3_next_stmt(testing::raw_handle(connection_), nullptr), nullptr);
  Rows again = start(prepare(connection_, "SELECT x FROM t").value()).value();
  EXPECT_EQ(deliveries(again, 1), (std::vector<std::string>{"= 1"}));
}

// The iteration owns its statement: a moved iteration goes on where it was,
// and what is left behind has ended, and takes nothing with it when it goes.
TEST_F(RowIteration, AMovedIterationGoesOnWhereItWas) {
  // The optional lets the moved-from iteration be destroyed while the moved one is still midway;
  // were the statement released there, rows 2 to 4 would not come.
  std::optional<Rows> first(start(prepare(connection_, "SELECT x FROM t").value()).value());
  EXPECT_EQ(deliveries(*first, 1), (std::vector<std::string>{"= 1"}));
  Rows moved = std::move(*first);
  EXPECT_EQ(deliveries(*first, 1), (std::vector<std::string>{"end"}));
  first.reset();
  EXPECT_EQ(deliveries(moved, 4), (std::vector<std::string>{"= 2", "= 3", "= 4", "end"}));
}

TEST_F(RowIteration, StartFailsWhenBindingFails) {
  // The SQL has one placeholder, so the second value has no place to go and the bind fails before
  // a row is read.
  EXPECT_EQ(outcome(start(prepare(connection_, "SELECT x FROM t WHERE x = ?").value(), {1, 2})
                        .map([](Rows&&) {})),
            "SqliteFailure: column index out of range");
  // The statement goes with the failed start.
  EXPECT_EQ(sqlite3_next_stmt(testing::raw_handle(connection_), nullptr), nullptr);
}

}  // namespace
}  // namespace scorebridge::db
