// The time limit on looking at files: past it the look-only layer reads
// nothing more (even while SQLite rebuilds a -wal's index, which no statement
// can interrupt), a watched connection's statements stop, and outside it, on
// another thread or once it has ended, reading is never limited.

#include "db/look_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "db/look_connection.h"
#include "db/queries.h"
#include "support/answer_within.h"
#include "support/test_db.h"

namespace scorebridge::db {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kRows = 2000;

// A file whose rows are all in its -wal, as a game that was killed leaves it:
// the writer stays open, so nothing is folded back into the file.
class WalLeftBehind {
 public:
  WalLeftBehind() {
    writer_.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
    writer_.exec(
        "CREATE TABLE t (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < " +
        std::to_string(kRows) + ") INSERT INTO t SELECT randomblob(500) FROM n;");
  }
  const std::string& path() const { return path_; }

 private:
  testing::TempDir dir_;
  std::string path_ = dir_.file("old.db");
  testing::TestDb writer_{path_};
};

// Whether a look at the file reads every row of its -wal.
bool reads_every_row(const std::string& path) {
  auto connection = look_at(path);
  if (!connection) return false;
  const auto rows = lookup<std::int64_t>(*connection, "SELECT count(*) FROM t");
  return rows && *rows == kRows;
}

enum class Limit { None, NotReached, Passed, Ended, OnAnotherThread };

struct LimitCase {
  const char* name;
  Limit limit;
  bool reads;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class LookDeadlineReads : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LookDeadlineReads, StopsTheLayerOnlyPastItsOwnLimit) {
  const WalLeftBehind file;
  bool read = false;
  switch (GetParam().limit) {
    case Limit::None:
      read = reads_every_row(file.path());
      break;
    case Limit::NotReached: {
      const LookDeadline deadline(hours(1));
      read = reads_every_row(file.path());
      break;
    }
    case Limit::Passed: {
      const LookDeadline deadline(milliseconds(0));
      read = reads_every_row(file.path());
      break;
    }
    case Limit::Ended: {
      {
        const LookDeadline deadline(milliseconds(0));
      }
      read = reads_every_row(file.path());
      break;
    }
    case Limit::OnAnotherThread: {
      const LookDeadline deadline(milliseconds(0));
      std::thread([&] { read = reads_every_row(file.path()); }).join();
      break;
    }
  }
  EXPECT_EQ(read, GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Limits, LookDeadlineReads,
                         ::testing::Values(LimitCase{"NoLimit", Limit::None, true},
                                           LimitCase{"LimitNotReached", Limit::NotReached, true},
                                           LimitCase{"LimitPassed", Limit::Passed, false},
                                           LimitCase{"LimitEnded", Limit::Ended, true},
                                           LimitCase{"LimitOfAnotherThread", Limit::OnAnotherThread,
                                                     true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

constexpr const char* kEndless =
    "SELECT count(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
    "SELECT i FROM n)";

TEST(LookDeadline, StopsAWatchedStatementThatNeverEnds) {
  const WalLeftBehind file;
  const std::string path = file.path();
  const auto answer = testing::answer_within(seconds(20), [path] {
    const LookDeadline deadline(milliseconds(200));
    auto connection = look_at(path);
    if (!connection) return std::string("not opened");
    watch_look_deadline(*connection);
    const auto count = lookup<std::int64_t>(*connection, kEndless);
    return count ? std::string("ended") : count.error().description();
  });
  ASSERT_TRUE(answer.has_value()) << "the statement was not stopped";
  EXPECT_NE(answer->find("interrupt"), std::string::npos) << *answer;
}

TEST(LookDeadline, ALimitInsideAnotherKeepsTheEarlier) {
  {
    const LookDeadline outer(milliseconds(0));
    const LookDeadline inner(hours(1));
    EXPECT_TRUE(LookDeadline::passed());
  }
  const LookDeadline outer(hours(1));
  {
    const LookDeadline inner(milliseconds(0));
    EXPECT_TRUE(LookDeadline::passed());
  }
  EXPECT_FALSE(LookDeadline::passed()) << "the outer limit is back once the inner one ends";
}

}  // namespace
}  // namespace scorebridge::db
