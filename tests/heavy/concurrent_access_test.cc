// The game beside the tool: another process that holds a write lock on the
// new database for a moment, or reads it while the tool writes. A lock held
// past the busy wait ends the run: run_stop_test.cc.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "held_transaction.h"
#include "library.h"
#include "support/test_db.h"
#include "tool_process.h"

namespace scorebridge::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::size_t count = 0;
  for (const auto& line : lines) count += line.rfind(prefix, 0) == 0;
  return count;
}

struct LockedRun {
  int status = 0;
  std::vector<std::string> lines;
  // When each line came, in seconds from just before the tool was started.
  std::vector<double> at;

  double first_at(const std::string& prefix) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(prefix, 0) == 0) return at[i];
    }
    ADD_FAILURE() << "no line starts with " << prefix;
    return 0;
  }
};

class LockedNewDb : public ::testing::Test {
 protected:
  Library library{"small"};
  std::vector<std::string> reference;
  Untouched before;

  void take_reference() {
    before = Untouched::of(library.old_path(), library.new_path());
    const ToolRun run = run_tool(library.old_path(), library.new_path());
    ASSERT_EQ(run.status, 0);
    expect_untouched(before, library.old_path(), library.new_path());
    reference = lines_of(run.out);
    library.reset_new();
  }

  LockedRun run_locked(const std::string& kind, seconds hold) {
    std::optional<HeldTransaction> lock;
    lock.emplace(library.new_path(), kind);
    const auto start = Clock::now();
    ToolProcess tool(library.old_path(), library.new_path());
    LockedRun run;
    const auto since_start = [start] {
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::thread reader([&] {
      while (auto line = tool.read_line()) {
        run.at.push_back(since_start());
        line->pop_back();
        run.lines.push_back(std::move(*line));
      }
    });
    std::this_thread::sleep_for(hold);
    lock->release();
    reader.join();
    run.status = tool.wait();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_starting(run.lines, "Done!"), 1u) << "the run did not end normally";
    EXPECT_EQ(integrity(library.new_path()), "ok");
    expect_untouched(before, library.old_path(), library.new_path());
    return run;
  }
};

std::size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return lines.size();
}

// The lines from "Recovering Scores" to "Recovering Collections": their order is fixed.
std::vector<std::string> score_part(const std::vector<std::string>& lines) {
  return {lines.begin() + static_cast<long>(index_of(lines, "Recovering Scores")),
          lines.begin() + static_cast<long>(index_of(lines, "Recovering Collections"))};
}

TEST_F(LockedNewDb, ShortLockIsWaitedFor) {
  take_reference();
  const LockedRun run = run_locked("EXCLUSIVE", seconds(2));
  EXPECT_GE(run.first_at("Added score"), 2.0);
  EXPECT_EQ(score_part(run.lines), score_part(reference));
  auto sorted = [](std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(sorted(run.lines), sorted(reference));
}

// Each score is committed on its own: a reader sees the count grow a row at a
// time. The commits take a disk's time (each sync 1 ms at least), so that the
// reader can see between two of them on any file system, a tmpfs included.
TEST(ReaderOfNewDb, SeesScoresAppearOneByOne) {
  Library library("mid", 0.5);
  const Untouched before = Untouched::of(library.old_path(), library.new_path());
  TestDb reader(library.new_path());
  // While a commit is under way the reader is refused; it tries again soon.
  sqlite3_busy_handler(
      reader.handle(),
      [](void*, int tries) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return tries < 100000 ? 1 : 0;
      },
      nullptr);
  const int initial = std::stoi(reader.value("SELECT count(*) FROM scores"));

  ToolProcess tool(library.old_path(), library.new_path(), SCOREBRIDGE_SCRIPTED_SLOW_SYNC);
  std::thread drain([&] { tool.read_rest(); });
  std::vector<int> seen{initial};
  while (true) {
    const bool finished = tool.finished();
    const int count = std::stoi(reader.value("SELECT count(*) FROM scores"));
    if (count != seen.back()) seen.push_back(count);
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  drain.join();
  EXPECT_EQ(tool.wait(), 0);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Many of the counts in between were each seen on their own.
  std::size_t single_steps = 0;
  for (std::size_t i = 1; i < seen.size(); ++i) single_steps += seen[i] == seen[i - 1] + 1;
  EXPECT_GT(single_steps, 100u) << "seen " << seen.size() << " counts";
  EXPECT_GT(seen.back(), initial + 500);
  expect_untouched(before, library.old_path(), library.new_path());
}

// Two runs on one pair at once, as when the launcher is started twice and the
// same files are picked in both windows: both score phases start together,
// held at the old scores until each has printed "Recovering Scores". Whatever
// the order in which their statements meet, no score is stored twice, and no
// score is reported added by both.
TEST(TwoRunsAtOnce, StoreNoScoreTwice) {
  Library library("small");
  const Untouched before = Untouched::of(library.old_path(), library.new_path());
  constexpr int kTries = 20;
  const std::string added = "Added score for chart with hash: ";
  int raced = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    library.reset_new();
    std::map<std::string, int> rows_before;
    {
      TestDb db(library.new_path());
      for (const auto& row : db.rows("SELECT chart_hash, count(*) FROM scores GROUP BY chart_hash"))
        rows_before[row[0]] = std::stoi(row[1]);
    }
    std::vector<std::string> outs(2);
    {
      HeldTransaction barrier(library.old_path(), "EXCLUSIVE");
      ToolProcess first(library.old_path(), library.new_path());
      ToolProcess second(library.old_path(), library.new_path());
      ToolProcess* tools[] = {&first, &second};
      for (int i = 0; i < 2; ++i) {
        while (auto line = tools[i]->read_line()) {
          outs[i] += *line;
          if (*line == "Recovering Scores\n") break;
        }
      }
      // Both wait for the old scores now; let them go at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(attempt % 5 * 7));
      barrier.release();
      std::thread drain([&] { outs[1] += second.read_rest(); });
      outs[0] += first.read_rest();
      drain.join();
      EXPECT_EQ(first.wait(), 0) << outs[0];
      EXPECT_EQ(second.wait(), 0) << outs[1];
    }
    TestDb db(library.new_path());
    EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
    const auto twice = db.rows(
        "SELECT chart_hash, timestamp, count(*) FROM scores GROUP BY chart_hash, timestamp "
        "HAVING count(*) > 1");
    EXPECT_TRUE(twice.empty()) << twice.size() << " scores stored twice, the first "
                               << twice.front()[0] << " at " << twice.front()[1];
    // Each row added is told by one "Added" line of one of the two runs.
    std::map<std::string, int> told;
    int told_by[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      for (const auto& line : lines_of(outs[i])) {
        if (line.rfind(added, 0) != 0) continue;
        ++told[line.substr(added.size())];
        ++told_by[i];
      }
    }
    std::map<std::string, int> rows_added;
    for (const auto& row : db.rows("SELECT chart_hash, count(*) FROM scores GROUP BY chart_hash")) {
      const int more = std::stoi(row[1]) - rows_before[row[0]];
      if (more != 0) rows_added[row[0]] = more;
    }
    EXPECT_EQ(told, rows_added) << "first run:\n" << outs[0] << "second run:\n" << outs[1];
    raced += told_by[0] > 0 && told_by[1] > 0;
    expect_untouched(before, library.old_path(), library.new_path());
    if (::testing::Test::HasFailure()) break;
  }
  // Both runs added scores in some attempts: their phases did overlap.
  std::cout << "[ figures  ] " << raced << " of " << kTries
            << " attempts had both runs add scores\n";
}

}  // namespace
}  // namespace scorebridge::testing
