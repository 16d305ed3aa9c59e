// How the process entry ends a run whose connections cannot be closed:
// standard error in the run's order, and the exit status of a fatal stop.

#include "run/process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/queries.h"
#include "run/fatal_stop.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"

namespace scorebridge {
namespace {

const std::string kCloseFailed =
    "Error while closing SQLite connection: SqliteFailure(DatabaseBusy (extended code 5), "
    "\"unable to close due to unfinalized statements or unfinished backups\")";

std::vector<sqlite3_stmt*> leaked_statements;

int leak_a_statement(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1", -1, &stmt, nullptr) == SQLITE_OK) {
    leaked_statements.push_back(stmt);
  }
  return SQLITE_OK;
}

// While it lives, every connection that opens gets a statement that nobody
// releases, so that closing it fails as it would with a forgotten statement.
class UnclosableConnections {
 public:
  UnclosableConnections() {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(leak_a_statement));
  }
  ~UnclosableConnections() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(leak_a_statement));
    // The connections released with a failed close go with their last statement.
    for (sqlite3_stmt* stmt : leaked_statements) sqlite3_finalize(stmt);
    leaked_statements.clear();
  }
  UnclosableConnections(const UnclosableConnections&) = delete;
  UnclosableConnections& operator=(const UnclosableConnections&) = delete;
};

std::string first_path;
std::string second_path;

RunResult<void> stop_with_two_open(platform::Platform&) {
  auto first = db::Connection::open(first_path);
  auto second = db::Connection::open(second_path);
  fatal_stop("Stopped with both open");
}

RunResult<void> return_with_one_open(platform::Platform&) {
  auto first = db::Connection::open(first_path);
  return {};
}

RunResult<void> fail_with_two_open(platform::Platform&) {
  auto first = db::Connection::open(first_path);
  auto second = db::Connection::open(second_path);
  auto none = db::lookup<std::int32_t>(*second, "SELECT 1 WHERE 0");
  return tl::make_unexpected(RunFailure{std::move(none).error(), RunDatabase::new_db, {}});
}

struct EndCase {
  const char* name;
  Run run;
  std::string err;
};

void PrintTo(const EndCase& end_case, std::ostream* os) { *os << end_case.name; }

class ProcessEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProcessEnd, ReportsTheStopBeforeItsReleases) {
  testing::TempDir dir;
  first_path = dir.file("first.db");
  second_path = dir.file("second.db");
  for (const std::string& path : {first_path, second_path}) testing::TestDb{path};
  testing::ScriptedPlatform p;
  int status = 0;
  {
    UnclosableConnections unclosable;
    status = run_process(p.platform, GetParam().run);
  }
  EXPECT_EQ(status, 101);
  EXPECT_EQ(p.console.err, GetParam().err);
  EXPECT_EQ(p.console.out, "");
}

INSTANTIATE_TEST_SUITE_P(Ends, ProcessEnd,
                         ::testing::Values(EndCase{"StopThenItsReleases", stop_with_two_open,
                                                   "Stopped with both open\n" + kCloseFailed +
                                                       "\n" + kCloseFailed + "\n"},
                                           // Outside a stop, the failed release is the stop.
                                           EndCase{"ReleaseOutsideAStop", return_with_one_open,
                                                   kCloseFailed + "\n"},
                                           EndCase{"ReleaseBeforeAnErrorLine", fail_with_two_open,
                                                   kCloseFailed + "\n" + kCloseFailed + "\n"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ProcessEnd, WholeRunStopsOnBrokenOutputBeforeReleasingItsConnections) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);
  // Only the run's own two connections are at issue, not the dialogs' looks at the files.
  p.dialog.skip_checks = true;
  p.console.writes_before_failure = 3;  // the prompts and the foreign-key line
  int status = 0;
  {
    UnclosableConnections unclosable;
    status = run_process(p.platform);
  }
  EXPECT_EQ(status, 101);
  // One line for each connection, after the stop's own message.
  EXPECT_EQ(p.console.err, "Could not write to standard output: Broken pipe\n" + kCloseFailed +
                               "\n" + kCloseFailed + "\n");
}

TEST(ProcessEnd, ConnectionsThatCloseLeaveNoLine) {
  testing::TempDir dir;
  first_path = dir.file("first.db");
  second_path = dir.file("second.db");
  for (const std::string& path : {first_path, second_path}) testing::TestDb{path};
  testing::ScriptedPlatform p;
  EXPECT_EQ(run_process(p.platform, stop_with_two_open), 101);
  EXPECT_EQ(p.console.err, "Stopped with both open\n");
  EXPECT_EQ(run_process(p.platform, return_with_one_open), 0);
}

RunResult<void> stop_at_once(platform::Platform&) { fatal_stop("No File"); }

RunResult<void> fail_at_once(platform::Platform&) {
  auto db = db::Connection::open(":memory:");
  auto none = db::lookup<std::int32_t>(*db, "SELECT 1 WHERE 0");
  return tl::make_unexpected(RunFailure{std::move(none).error(), RunDatabase::new_db, {}});
}

RunResult<void> end_at_once(platform::Platform&) { return {}; }

struct WindowCase {
  const char* name;
  Run run;
  bool own_window;
  std::string err;
  bool waits;
};

void PrintTo(const WindowCase& window_case, std::ostream* os) { *os << window_case.name; }

class ProcessWindow : public ::testing::TestWithParam<WindowCase> {};

// An early end keeps a console window of the program's own open, with a line
// that says so, until return is pressed; a window shared with the program
// that started it stays anyway, and a run that ends with its own wait waits
// only once.
TEST_P(ProcessWindow, WaitsAfterAnEarlyEndOnlyInItsOwnWindow) {
  const WindowCase& c = GetParam();
  testing::ScriptedPlatform p;
  p.console.own_window = c.own_window;
  p.console.input = "\nleft unread\n";
  run_process(p.platform, c.run);
  EXPECT_EQ(p.console.err, c.err);
  EXPECT_EQ(p.console.out, "");
  const std::vector<std::string> reads(c.waits ? 1 : 0, "<read>");
  EXPECT_EQ(p.console.events, reads);
}

const std::string kWaitLine = "press return to close this window...\n";
const std::string kNoRows = "Error: QueryReturnedNoRows\n";

INSTANTIATE_TEST_SUITE_P(
    Ends, ProcessWindow,
    ::testing::Values(WindowCase{"StopInOwnWindow", stop_at_once, true, "No File\n" + kWaitLine,
                                 true},
                      WindowCase{"ErrorInOwnWindow", fail_at_once, true, kNoRows + kWaitLine, true},
                      WindowCase{"StopInSharedWindow", stop_at_once, false, "No File\n", false},
                      WindowCase{"ErrorInSharedWindow", fail_at_once, false, kNoRows, false},
                      WindowCase{"EndInOwnWindow", end_at_once, true, "", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The whole run, cancelled at its first dialog, in a window of its own: the
// stop's line, then the wait.
TEST(ProcessWindow, CancelledRunInItsOwnWindowWaitsAfterItsStop) {
  testing::ScriptedPlatform p;
  p.console.own_window = true;
  p.console.input = "\n";
  EXPECT_EQ(run_process(p.platform), 101);
  EXPECT_EQ(p.console.out, "select your old db\n");
  EXPECT_EQ(p.console.err, "No File\n" + kWaitLine);
  EXPECT_EQ(p.console.events.back(), "<read>");
}

// A whole run in its own window waits once, at its own final prompt.
TEST(ProcessWindow, FinishedRunInItsOwnWindowWaitsOnce) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // an empty pair, which the dialogs refuse
  p.console.own_window = true;
  p.choose(files.old_path);
  p.choose(files.new_path);
  p.console.input = "\n";
  EXPECT_EQ(run_process(p.platform), 0);
  EXPECT_EQ(p.console.err, "");
  EXPECT_EQ(std::count(p.console.events.begin(), p.console.events.end(), "<read>"), 1);
}

}  // namespace
}  // namespace scorebridge
