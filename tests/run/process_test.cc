// How the process entry turns the end of a run into standard error's lines
// and the exit status, and how whole runs end whose files cannot be closed.

#include "run/process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/database_error.h"
#include "db/look_only_vfs.h"
#include "run/fatal_stop.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"
#include "support/sentences.h"

namespace scorebridge {
namespace {

const std::string kUnfinalized =
    "unable to close due to unfinalized statements or unfinished backups";
const std::string kCloseFailed =
    "Error while closing SQLite connection: SqliteFailure(DatabaseBusy (extended code 5), \"" +
    kUnfinalized + "\")";
const std::string kNoRows = "Error: QueryReturnedNoRows\n";

db::DatabaseError close_error() {
  return db::DatabaseError(db::SqliteFailure{SQLITE_BUSY, kUnfinalized});
}

struct EndCase {
  const char* name;
  RunEnd end;
  int status;
  std::string err;
};

void PrintTo(const EndCase& end_case, std::ostream* os) { *os << end_case.name; }

class ProcessEnd : public ::testing::TestWithParam<EndCase> {};

// What ended the run comes first, and its status stands: a close that failed
// on the way out adds its line and takes the place of nothing.
TEST_P(ProcessEnd, ReportsWhatEndedTheRunThenEachFileNotClosed) {
  static EndCase current;
  current = GetParam();
  testing::ScriptedPlatform p;
  EXPECT_EQ(run_process(p.platform, [](platform::Platform&) { return current.end; }),
            GetParam().status);
  EXPECT_EQ(p.console.err, GetParam().err);
  EXPECT_EQ(p.console.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProcessEnd,
    ::testing::Values(EndCase{"Finished", RunEnd{Finished{}, {}}, 0, ""},
                      EndCase{"Stopped", RunEnd{FatalStop{"Stopped"}, {}}, 101, "Stopped\n"},
                      EndCase{"StoppedWithTwoNotClosed",
                              RunEnd{FatalStop{"Stopped"}, {close_error(), close_error()}}, 101,
                              "Stopped\n" + kCloseFailed + "\n" + kCloseFailed + "\n"},
                      EndCase{"ErrorWithOneNotClosed",
                              RunEnd{RunFailure{db::DatabaseError(db::QueryReturnedNoRows{}),
                                                RunDatabase::new_db,
                                                {}},
                                     {close_error()}},
                              1, kNoRows + kCloseFailed + "\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

std::vector<sqlite3_stmt*> leaked_statements;
bool only_looks = false;

// Only a connection of the look-only layer, when only looks are to fail.
bool leaks(sqlite3* db) {
  if (!only_looks) return true;
  sqlite3_vfs* vfs = nullptr;
  const char* look = db::look_only_vfs();
  return sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK &&
         vfs != nullptr && look != nullptr && std::strcmp(vfs->zName, look) == 0;
}

int leak_a_statement(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_stmt* stmt = nullptr;
  if (leaks(db) && sqlite3_prepare_v2(db, "SELECT 1", -1, &stmt, nullptr) == SQLITE_OK) {
    leaked_statements.push_back(stmt);
  }
  return SQLITE_OK;
}

// While it lives, every connection that opens (or every look at a file) gets
// a statement that nobody releases, so that closing it fails as it would with
// a forgotten statement.
class UnclosableConnections {
 public:
  explicit UnclosableConnections(bool looks_only = false) {
    only_looks = looks_only;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(leak_a_statement));
  }
  ~UnclosableConnections() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(leak_a_statement));
    // The connections let go with a failed close go with their last statement.
    for (sqlite3_stmt* stmt : leaked_statements) sqlite3_finalize(stmt);
    leaked_statements.clear();
    only_looks = false;
  }
  UnclosableConnections(const UnclosableConnections&) = delete;
  UnclosableConnections& operator=(const UnclosableConnections&) = delete;
};

const std::string kPrompts = "select your old db\nselect your new db\n";

struct UnclosedCase {
  const char* name;
  // Makes the pair into what the run meets; yields the path picked as the new file.
  std::string (*prepare)(testing::GameFiles& files);
  int status;
  std::string out;
  std::string err;  // {new} stands for the path picked as the new file
};

void PrintTo(const UnclosedCase& c, std::ostream* os) { *os << c.name; }

class UnclosedFiles : public ::testing::TestWithParam<UnclosedCase> {};

// The run's own two files cannot be closed. At the end of a run that would
// go on, the first failed close is the fatal stop, and every file still open
// is closed once more on its way out; after a database error, its Error:
// line and its status stand, and each file not closed follows it.
TEST_P(UnclosedFiles, EndAsTheRunEndedWithALineForEach) {
  testing::GameFiles files;
  const std::string new_path = GetParam().prepare(files);
  testing::ScriptedPlatform p;
  // Only the run's own two connections are at issue, not the dialogs' looks at the files.
  p.dialog.skip_checks = true;
  p.choose(files.old_path);
  p.choose(new_path);
  p.console.input = "\n";
  int status = 0;
  {
    UnclosableConnections unclosable;
    status = run_process(p.platform);
  }
  EXPECT_EQ(status, GetParam().status);
  EXPECT_EQ(p.console.out, GetParam().out);
  std::string err = GetParam().err;
  // The path stands inside the error's quoted message, its backslashes (a
  // Windows path's) escaped.
  std::string quoted_path;
  for (const char c : new_path) {
    if (c == '\\' || c == '"') quoted_path += '\\';
    quoted_path += c;
  }
  if (const auto at = err.find("{new}"); at != std::string::npos) err.replace(at, 5, quoted_path);
  EXPECT_EQ(p.console.err, err);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UnclosedFiles,
    ::testing::Values(
        UnclosedCase{"AtTheEnd", [](testing::GameFiles& files) { return files.new_path; }, 101,
                     kPrompts + "0\nRecovering Scores\nRecovering Collections\n",
                     kCloseFailed + "\n" + kCloseFailed + "\n" + kCloseFailed + "\n"},
        UnclosedCase{"AfterAnErrorWithBothOpen",
                     [](testing::GameFiles& files) {
                       files.old_db.exec("DROP TABLE scores");
                       return files.new_path;
                     },
                     1, kPrompts + "0\nRecovering Scores\n",
                     "Error: SqliteFailure(Unknown (extended code 1), \"no such table: "
                     "scores\")\n" +
                         kCloseFailed + "\n" + kCloseFailed + "\n"},
        UnclosedCase{"AfterAnErrorWithTheOldOpen",
                     [](testing::GameFiles& files) { return files.dir.file("gone.db"); }, 1,
                     kPrompts,
                     "Error: SqliteFailure(CannotOpen (extended code 14), \"unable to open "
                     "database file: {new}: gone since it was picked\")\n" +
                         kCloseFailed + "\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(UnclosedFiles, WholeRunStopsOnBrokenOutputBeforeClosingItsConnections) {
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

// A look at a file that cannot be closed, outside any stop (here the look at
// the new file that tells what became of it), is closed silently: the run
// ends as it would, with its Error: line and its status.
TEST(UnclosedFiles, LookThatCannotBeClosedChangesNothingOfTheEnd) {
  testing::GameFiles files;
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, 'songs/a/exh.ksh');
    INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp) VALUES
      (1, 9000000, 1000, 20, 3, 0.75, 0, 1);
  )sql");
  testing::damage_new_table(files, "charts");
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // the file was damaged after its pick
  p.choose(files.old_path);
  p.choose(files.new_path);
  int status = 0;
  {
    UnclosableConnections unclosable(/*looks_only=*/true);
    status = run_process(p.platform);
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(p.console.err,
            "Error: SqliteFailure(DatabaseCorrupt (extended code 11), \"database disk image is "
            "malformed\"); " +
                testing::sentence("stop_new_damaged") + "\n");
}

TEST(UnclosedFiles, ConnectionsThatCloseLeaveNoLine) {
  testing::GameFiles files;
  testing::ScriptedPlatform p;
  p.dialog.skip_checks = true;  // an empty pair, which the dialogs refuse
  p.choose(files.old_path);
  p.choose(files.new_path);
  p.console.writes_before_failure = 3;
  EXPECT_EQ(run_process(p.platform), 101);
  EXPECT_EQ(p.console.err, "Could not write to standard output: Broken pipe\n");
}

RunEnd stop_at_once(platform::Platform&) { return RunEnd{FatalStop{"No File"}, {}}; }

RunEnd fail_at_once(platform::Platform&) {
  return RunEnd{RunFailure{db::DatabaseError(db::QueryReturnedNoRows{}), RunDatabase::new_db, {}},
                {}};
}

RunEnd end_at_once(platform::Platform&) { return RunEnd{Finished{}, {}}; }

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
