// What ends a run before its summary, on the real program: another program
// that holds a database past the busy wait, or memory that runs out. Each
// ends the run at the first item that meets it, with one Error: line that
// says what to do and status 1, rather than a line for every item; nothing
// printed as added is lost or stored twice, and a second run, the cause gone,
// finishes the pair.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "held_transaction.h"
#include "library.h"
#include "support/run_lines.h"
#include "support/test_db.h"
#include "tool_process.h"

namespace scorebridge::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Rows = std::vector<std::vector<std::string>>;

// A lost score's form is ten lines long; nothing else follows an item's line.
constexpr std::size_t kFewLines = 10;
constexpr auto kHold = std::chrono::seconds(7);

Rows score_rows(const std::string& path) {
  return sorted_rows(path, "SELECT chart_hash, timestamp, score, gauge FROM scores");
}

Rows collection_rows(const std::string& path) {
  return sorted_rows(path, "SELECT collection, folderid FROM collections");
}

// What a stopped run printed, in order, and how it ended.
struct StoppedRun {
  int status = 0;
  std::vector<RunLine> lines;
  std::string err;
};

// The checks that every stopped run passes, against a run never stopped:
// status 1, no summary, one Error: line that ends with the sentence `told`
// after at most a few lines more than the first item's failure, every score printed as added in the
// file once; then, unless `again` is false, a second run finishes the pair as a run never stopped
// does.
void expect_stopped_and_finished_again(const StoppedRun& run, const Library& library,
                                       const Rows& pristine, const Rows& whole_scores,
                                       const Rows& whole_entries, const std::string& told,
                                       bool again = true) {
  std::string printed;
  for (const RunLine& line : run.lines) printed += line.text + "\n";
  SCOPED_TRACE(printed + run.err);
  EXPECT_EQ(run.status, 1);
  const auto kind_is = [](LineKind kind) {
    return [kind](const RunLine& line) { return line.kind == kind; };
  };
  EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(), kind_is(LineKind::Done)), 0);
  EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(), kind_is(LineKind::Unknown)), 0);
  // One line on standard error, and it ends with what the player is to do.
  ASSERT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  EXPECT_EQ(run.err.rfind("Error: SqliteFailure(", 0), 0u);
  EXPECT_EQ(error_line_sentence(run.err), told);
  const auto first_failure =
      std::find_if(run.lines.begin(), run.lines.end(),
                   [](const RunLine& line) { return says_failed(line.kind); });
  if (first_failure != run.lines.end()) {
    EXPECT_LE(static_cast<std::size_t>(run.lines.end() - first_failure), kFewLines);
  }

  // Every score printed as added is in the file, none twice, nothing else added.
  const Rows kept = score_rows(library.new_path());
  EXPECT_EQ(integrity(library.new_path()), "ok");
  EXPECT_TRUE(std::adjacent_find(kept.begin(), kept.end()) == kept.end()) << "a score stored twice";
  EXPECT_TRUE(std::includes(whole_scores.begin(), whole_scores.end(), kept.begin(), kept.end()));
  const auto added =
      std::count_if(run.lines.begin(), run.lines.end(), kind_is(LineKind::ScoreAdded));
  EXPECT_EQ(kept.size(), pristine.size() + static_cast<std::size_t>(added));
  if (!again) return;

  const ToolRun second = run_tool(library.old_path(), library.new_path());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(score_rows(library.new_path()), whole_scores);
  EXPECT_EQ(collection_rows(library.new_path()), whole_entries);
}

struct LongLock {
  const char* name;
  // BEGIN's kind, or SHARED for a read transaction.
  const char* kind;
  // Held on the old database from the start; otherwise on the new one, from
  // the moment the run has set up its connection and printed its heading.
  bool on_old;
  // The new database in WAL mode, where a writer leaves readers alone.
  bool wal;
  // The old database without scores: the collection phase meets the lock.
  bool collections_only;
  // The line of the item that meets it, or Unknown where the Error: line
  // comes first (a statement of no item's, such as the old scores' query).
  LineKind meets;
};

void PrintTo(const LongLock& lock, std::ostream* os) { *os << lock.name; }

class LongLockStopsTheRun : public ::testing::TestWithParam<LongLock> {
 protected:
  Library library{"small"};
};

TEST_P(LongLockStopsTheRun, AtTheItemThatMeetsIt) {
  const LongLock& c = GetParam();
  if (c.collections_only) {
    TestDb old_db(library.old_path());
    old_db.exec("DELETE FROM scores");
  }
  if (c.wal) {
    TestDb new_db(library.new_path());
    ASSERT_EQ(new_db.value("PRAGMA journal_mode = WAL"), "wal");
  }
  const Rows pristine = score_rows(library.new_path());
  const std::string kept_new = library.new_path() + ".kept";
  std::filesystem::copy_file(library.new_path(), kept_new);
  const ToolRun whole = run_tool(library.old_path(), library.new_path());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const Rows whole_scores = score_rows(library.new_path());
  const Rows whole_entries = collection_rows(library.new_path());
  std::filesystem::copy_file(kept_new, library.new_path(),
                             std::filesystem::copy_options::overwrite_existing);

  // The old scores, held by another program until the run has printed its
  // heading, keep the run from going on until the lock on the new one is taken.
  std::optional<HeldTransaction> old_lock(std::in_place, library.old_path(), "EXCLUSIVE");
  std::optional<HeldTransaction> new_lock;
  ToolProcess tool(library.old_path(), library.new_path());
  StoppedRun run;
  RunLineReader reader;
  const auto take = [&](std::string text) {
    text.pop_back();
    run.lines.push_back(reader.read(text));
  };
  while (auto line = tool.read_line()) {
    take(*line);
    if (run.lines.back().kind == LineKind::ScoresHeading) break;
  }
  const auto start = Clock::now();
  if (!c.on_old) {
    new_lock.emplace(library.new_path(), c.kind);
    old_lock->release();
  }
  while (auto line = tool.read_line()) take(*line);
  const double ended_at = std::chrono::duration<double>(Clock::now() - start).count();
  run.err = tool.read_err();
  run.status = tool.wait();
  std::this_thread::sleep_until(start + kHold);
  (c.on_old ? old_lock : new_lock)->release();
  old_lock.reset();
  new_lock.reset();

  // Given up after the busy wait, while the lock was still held.
  EXPECT_GE(ended_at, 5.0);
  EXPECT_LT(ended_at, 6.9);
  if (c.meets == LineKind::Unknown) {
    EXPECT_EQ(run.lines.back().kind,
              c.collections_only ? LineKind::CollectionsHeading : LineKind::ScoresHeading);
  } else {
    ASSERT_FALSE(run.lines.empty());
    const auto met = std::find_if(run.lines.begin(), run.lines.end(),
                                  [](const RunLine& line) { return says_failed(line.kind); });
    ASSERT_NE(met, run.lines.end());
    EXPECT_EQ(met->kind, c.meets) << met->text;
    const RunLine& last = run.lines.back();
    EXPECT_EQ(last.reason, "database is locked") << last.text;
  }
  expect_stopped_and_finished_again(run, library, pristine, whole_scores, whole_entries,
                                    c.on_old ? "stop_old_locked" : "stop_new_locked");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LongLockStopsTheRun,
    ::testing::Values(
        // The score's write transaction cannot begin.
        LongLock{"NewWriteTransaction", "IMMEDIATE", false, false, false, LineKind::ScoreForm},
        // Not even the chart can be looked up.
        LongLock{"NewExclusive", "EXCLUSIVE", false, false, false, LineKind::ScoreNewSearchFailed},
        // A reader in a rollback journal mode: the score's commit cannot finish.
        LongLock{"NewReadTransaction", "SHARED", false, false, false, LineKind::ScoreForm},
        LongLock{"NewWalWriter", "IMMEDIATE", false, true, false, LineKind::ScoreForm},
        LongLock{"NewExclusiveAtCollections", "EXCLUSIVE", false, false, true,
                 LineKind::EntryNewSearchFailed},
        LongLock{"NewWriteTransactionAtCollections", "IMMEDIATE", false, false, true,
                 LineKind::EntryNotAdded},
        // The old scores cannot be read at all.
        LongLock{"OldWriter", "EXCLUSIVE", true, false, false, LineKind::Unknown}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

StoppedRun run_limited(const Library& library, std::uint64_t address_space) {
  ToolProcess tool(library.old_path(), library.new_path(),
                   ToolOptions{SCOREBRIDGE_SCRIPTED, address_space});
  StoppedRun run;
  run.lines = read_run_lines(tool.read_rest());
  run.err = tool.read_err();
  run.status = tool.wait();
  return run;
}

// Memory that runs out under a limit on the address space, as on a machine
// that has no more to give: the first statement that meets it ends the run,
// at any point of it, rather than every item after it being lost with a line
// of its own.
TEST(MemoryRunsOut, StopsTheRunAtTheFirstItemThatMeetsIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps its shadow memory into the address space that this "
                  "test limits, so the program cannot start under any limit that it tries";
#endif
  Library library("heavy", 0.1);
  const Rows pristine = score_rows(library.new_path());
  const ToolRun whole = run_tool(library.old_path(), library.new_path());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const Rows whole_scores = score_rows(library.new_path());
  const Rows whole_entries = collection_rows(library.new_path());
  library.reset_new();

  // The least that the program needs to start at all, on this machine.
  constexpr std::uint64_t kStep = 256 * 1024;
  std::uint64_t starts = 4 * 1024 * 1024;
  while (run_limited(library, starts).status == 127) {
    library.reset_new();
    starts += kStep;
    ASSERT_LT(starts, 64u * 1024 * 1024) << "the program does not start under any limit";
  }
  // Just above it the C++ library itself finds no memory to report a failure
  // with: the limits begin where SQLite is the first to run out.
  int stopped_in_the_middle = 0;
  const int steps[] = {2, 3, 5, 7, 10};
  for (const int step : steps) {
    const std::uint64_t limit = starts + static_cast<std::uint64_t>(step) * kStep;
    library.reset_new();
    const StoppedRun run = run_limited(library, limit);
    SCOPED_TRACE("limit " + std::to_string(limit / 1024) + " KiB");
    if (run.status == 0) break;
    const auto added = std::count_if(run.lines.begin(), run.lines.end(), [](const RunLine& line) {
      return line.kind == LineKind::ScoreAdded;
    });
    stopped_in_the_middle += added > 0;
    const auto out_of_memory =
        std::count_if(run.lines.begin(), run.lines.end(),
                      [](const RunLine& line) { return line.reason == "out of memory"; });
    EXPECT_LE(out_of_memory, 1);
    std::cout << "[ figures  ] limit " << limit / 1024 << " KiB: " << run.lines.size() << " lines, "
              << added << " added, then: " << run.err;
    expect_stopped_and_finished_again(run, library, pristine, whole_scores, whole_entries,
                                      "stop_memory", step == steps[0]);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(stopped_in_the_middle, 3);
}

}  // namespace
}  // namespace scorebridge::testing
