// The console window closed at any moment: the tool killed with SIGKILL at
// many points of a run. Each insert commits on its own, so whatever the kill
// interrupts, both files stay sound, the scores already in the new database
// are whole, and a second run adds exactly the rest and hands the new database
// back in its rollback journal mode with nothing beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library.h"
#include "support/test_db.h"
#include "tool_process.h"

namespace scorebridge::testing {
namespace {

// Points spread over the score phase, by share of the lines printed; then a
// few in the collection phase, whose inserts print nothing, by time.
constexpr int kScorePoints = 16;
constexpr int kCollectionPoints = 4;

using Rows = std::vector<std::vector<std::string>>;

Rows score_rows(const std::string& path) {
  return sorted_rows(path,
                     "SELECT chart_hash, timestamp, score, crit, near, miss, typeof(gauge), gauge, "
                     "gameflags, quote(replay) FROM scores");
}

Rows collection_rows(const std::string& path) {
  return sorted_rows(path, "SELECT collection, folderid FROM collections");
}

std::size_t count_lines(const std::string& out, const std::string& prefix) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    if (out.compare(at, prefix.size(), prefix) == 0) ++count;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

// A whole run on a fresh copy of the new database: what every interrupted
// run must end in once it has been run again.
struct Reference {
  std::size_t lines = 0;
  std::size_t skipped = 0;
  Rows scores;
  Rows collections;
};

class KilledRun : public ::testing::TestWithParam<int> {
 protected:
  Library library{"mid", 0.5};
  Untouched before = Untouched::of(library.old_path(), library.new_path());
  Rows pristine_scores = score_rows(library.new_path());

  Reference reference() {
    const ToolRun run = run_tool(library.old_path(), library.new_path());
    EXPECT_EQ(run.status, 0);
    expect_untouched(before, library.old_path(), library.new_path());
    Reference ref{count_lines(run.out, ""), count_lines(run.out, "Skipping duplicate"),
                  score_rows(library.new_path()), collection_rows(library.new_path())};
    library.reset_new();
    return ref;
  }
};

TEST_P(KilledRun, LeavesSoundFilesAndASecondRunAddsTheRest) {
  const Reference ref = reference();
  ASSERT_GT(ref.lines, static_cast<std::size_t>(kScorePoints));

  const int point = GetParam();
  {
    ToolProcess tool(library.old_path(), library.new_path());
    if (point < kScorePoints) {
      // A little later each time, so that the points fall at different places
      // between and inside inserts.
      const std::size_t kill_after = ref.lines * static_cast<std::size_t>(point) / kScorePoints;
      for (std::size_t line = 0; line < kill_after; ++line) ASSERT_TRUE(tool.read_line());
      ::usleep(static_cast<useconds_t>(point * 173 % 900));
    } else {
      for (auto line = tool.read_line(); line != "Recovering Collections\n";
           line = tool.read_line()) {
        ASSERT_TRUE(line);
      }
      ::usleep(static_cast<useconds_t>((point - kScorePoints) * 12000));
    }
    tool.kill();
    const int status = tool.wait();
    if (status != -SIGKILL) {
      EXPECT_EQ(status, 0) << "the run ended on its own, but not well";
    }
  }

  EXPECT_EQ(integrity(library.old_path()), "ok");
  // As a plain SQLite reads it, the game's included: whole, and with the
  // -wal of a run killed in WAL mode folded in.
  EXPECT_EQ(integrity(library.new_path()), "ok");
  expect_untouched(before, library.old_path(), library.new_path());

  // Every score row there is one that the whole run writes, stored once.
  const Rows kept = score_rows(library.new_path());
  EXPECT_TRUE(std::includes(ref.scores.begin(), ref.scores.end(), kept.begin(), kept.end()))
      << "a score row in the new database is not one the tool writes whole";
  EXPECT_TRUE(std::adjacent_find(kept.begin(), kept.end()) == kept.end()) << "a score stored twice";
  const Rows kept_entries = collection_rows(library.new_path());
  EXPECT_TRUE(std::includes(ref.collections.begin(), ref.collections.end(), kept_entries.begin(),
                            kept_entries.end()));

  const ToolRun again = run_tool(library.old_path(), library.new_path());
  EXPECT_EQ(again.status, 0);
  const std::size_t added = ref.scores.size() - kept.size();
  EXPECT_EQ(count_lines(again.out, "Added score for chart with hash: "), added);
  EXPECT_EQ(count_lines(again.out, "Skipping duplicate with (hash, timestamp): "),
            ref.skipped + (kept.size() - pristine_scores.size()));
  EXPECT_NE(again.out.find("Recovered " + std::to_string(added) + "/"), std::string::npos);
  EXPECT_EQ(score_rows(library.new_path()), ref.scores);
  EXPECT_EQ(collection_rows(library.new_path()), ref.collections);
  EXPECT_EQ(integrity(library.new_path()), "ok");
  expect_untouched(before, library.old_path(), library.new_path());
  // Back in the rollback journal mode that it was found in, nothing beside it.
  EXPECT_EQ(file_bytes(library.new_path()).substr(18, 2), std::string("\x01\x01"));
  for (const char* suffix : {"-wal", "-shm", "-journal", "-scorebridge"}) {
    EXPECT_FALSE(std::filesystem::exists(library.new_path() + suffix)) << suffix;
  }
}

INSTANTIATE_TEST_SUITE_P(AtPoint, KilledRun, ::testing::Range(0, kScorePoints + kCollectionPoints));

}  // namespace
}  // namespace scorebridge::testing
