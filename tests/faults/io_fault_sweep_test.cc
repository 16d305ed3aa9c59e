// Whole runs on a small library while the file-system layer fails the k-th
// operation, for every k that a clean run reaches: whatever fails, the run
// ends in one of its three ways, holds no handle afterwards, leaves the old
// database untouched and the new one sound, and reports every score and
// collection entry that it stored, and only those; an item that it loses to
// the fault is reported as a failure, never as missing. A new database that
// fails as a whole (an I/O error, a full disk) stops the run right after the
// line of the item that met it, with the Error: line and status 1.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "faults/fault_vfs.h"
#include "run/process.h"
#include "support/game_layouts.h"
#include "support/line_tally.h"
#include "support/run_lines.h"
#include "support/scripted_platform.h"
#include "support/test_db.h"

namespace scorebridge::testing {
namespace {

// Three songs, of which the new database lacks one; seven old scores: two that
// go in, one duplicate within the old scores, one the new database already
// holds, one whose chart the new database lacks, one with no chart at all, and
// one whose score cannot be read; a collection entry whose map id cannot be read.
constexpr const char* kOldLibrary = R"sql(
INSERT INTO maps(rowid, path) VALUES (1, 'songs/alpha'), (2, 'songs/beta'), (3, 'songs/gamma');
INSERT INTO difficulties(rowid, mapid, path) VALUES
  (1, 1, 'songs/alpha/ex.ksh'), (2, 1, 'songs/alpha/nov.ksh'),
  (3, 2, 'songs/beta/mx.ksh'), (4, 3, 'songs/gamma/ex.ksh');
INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp) VALUES
  (1, 9876543, 1200, 30, 2, 0.875, 1, 1700000001),
  (1, 9876543, 1200, 30, 2, 0.875, 1, 1700000001),
  (2, 8000000, 900, 100, 20, 0.5, 0, 1700000002),
  (3, 10000000, 1500, 0, 0, 1.0, 4294967295, 1700000003),
  (4, 7000000, 800, 150, 40, 0.25, 2, 1700000004),
  (99, 6000000, 700, 200, 60, 0.125, 0, 1700000005),
  (3, -1, 700, 200, 60, 0.125, 0, 1700000006);
INSERT INTO collections(collection, mapid) VALUES
  ('Favourites', NULL), ('Favourites', 1), ('Favourites', 2), ('Favourites', 3),
  ('Favourites', 42),
  ('Hard "ones"', 2);
)sql";

constexpr const char* kNewLibrary = R"sql(
INSERT INTO folders(rowid, path) VALUES (1, 'songs/alpha'), (2, 'songs/beta');
INSERT INTO charts(folderid, path, hash) VALUES
  (1, 'songs/alpha/ex.ksh', 'hashA'), (1, 'songs/alpha/nov.ksh', 'hashB'),
  (2, 'songs/beta/mx.ksh', 'hashC');
INSERT INTO scores(score, crit, near, miss, gauge, gameflags, replay, timestamp, chart_hash)
  VALUES (8000000, 900, 100, 20, 0.5, 0, 'r', 1700000002, 'hashB');
)sql";

constexpr int kOldScoreRows = 7;

// Each stored score row as text, keyed by chart hash: what the old rows of
// that chart carry, with an empty replay and the new layout's defaults.
const std::map<std::string, std::string> kWholeScoreRows = {
    {"hashA", "9876543|1200|30|2|0.875|1|text:|1700000001|hashA|NULL|NULL|NULL|1"},
    {"hashB", "8000000|900|100|20|0.5|0|text:r|1700000002|hashB|NULL|NULL|NULL|1"},
    {"hashC", "10000000|1500|0|0|1.0|4294967295|text:|1700000003|hashC|NULL|NULL|NULL|1"},
};

// The collection entries that may reach the new database.
const std::set<std::string> kPlaceableEntries = {"Favourites|1", "Favourites|2", "Hard \"ones\"|2"};

const std::vector<LineKind> kSummaryTail = {LineKind::Dashes, LineKind::PressReturn};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An item lost to a failure that a fault of the file system can cause, with
// the collection it names (empty for a score). A score row whose values
// cannot be read, and an entry whose map id cannot be read, are lost whatever
// the file system does.
std::optional<std::string> failure_of(const RunLine& line) {
  switch (line.kind) {
    case LineKind::ScoreOldSearchFailed:
    case LineKind::ScoreNewSearchFailed:
    case LineKind::ScoreForm:
    case LineKind::ScoresRestUnread:
      return std::string();
    case LineKind::EntryOldSearchFailed:
    case LineKind::EntryNewSearchFailed:
    case LineKind::EntryNotAdded:
    case LineKind::CollectionRestUnread:
      return line.collection;
    default:
      return std::nullopt;
  }
}

// The reason a line gives for an item lost to a failure of the new database,
// or nothing for any other line.
std::optional<std::string> new_db_reason(const RunLine& line) {
  if (!says_new_db_failed(line.kind)) return std::nullopt;
  return line.reason;
}

// SQLite's words for a file that failed as a whole, as these faults make it fail.
bool says_file_gone(const std::string& reason) {
  return reason == "disk I/O error" || reason == "database or disk is full" ||
         reason == "unable to open database file" ||
         reason == "attempt to write a readonly database" ||
         reason == "database disk image is malformed" || reason == "file is not a database";
}

// A reason on which the run stops: the new file gone as a whole, or a lock
// held past the busy wait or memory run out, on either file.
bool ends_the_run(const std::string& reason) {
  return says_file_gone(reason) || reason == "database is locked" || reason == "out of memory";
}

// The quoted message of an "Error: SqliteFailure(Name (extended code N), \"...\")" line.
std::string error_message(const std::string& err) {
  const std::size_t open = err.find(", \"");
  const std::size_t close = err.rfind("\")");
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return err.substr(open + 3, close - open - 3);
}

// The chart hash of each lost valid score whose closing line says that
// adding it failed; every such form has its eight fields and closes with one
// of the two reasons.
std::vector<std::string> unsure_hashes(const std::string& out) {
  std::vector<std::string> hashes;
  const auto lines = read_run_lines(out);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::ScoreForm) continue;
    if (i + 9 >= lines.size()) {
      ADD_FAILURE() << "a lost score's form is cut short:\n" << out;
      break;
    }
    for (std::size_t field = i + 1; field < i + 9; ++field) {
      EXPECT_EQ(kind_name(lines[field].kind), kind_name(LineKind::ScoreFormField))
          << lines[field].text;
    }
    const RunLine& closing = lines[i + 9];
    const bool not_added = closing.kind == LineKind::ScoreNotAdded && !closing.reason.empty();
    const bool not_searched =
        closing.kind == LineKind::ScoreCopyNotSearched && !closing.reason.empty();
    EXPECT_TRUE(not_added || not_searched) << "no reason on the closing line: " << closing.text;
    if (not_added && !lines[i + 1].hash.empty()) hashes.push_back(lines[i + 1].hash);
  }
  return hashes;
}

// What a run printed for its items, cut up by phase.
struct Report {
  // One entry per old scores row, in scan order; a lost score's multi-line
  // form is its first line.
  std::vector<RunLine> scores;
  std::vector<RunLine> collection_lines;
  std::map<std::string, RunLine> summaries;
};

Report report_of(const std::string& out) {
  Report report;
  for (RunLine& line : read_run_lines(out)) {
    switch (line.kind) {
      case LineKind::ScoresHeading:
      case LineKind::CollectionsHeading:
      case LineKind::Done:
      case LineKind::ScoreFormField:
      case LineKind::ScoreNotAdded:
      case LineKind::ScoreCopyNotSearched:
        continue;
      default:
        break;
    }
    if (line.phase == RunPhase::Scores) {
      report.scores.push_back(std::move(line));
    } else if (line.phase == RunPhase::Collections) {
      report.collection_lines.push_back(std::move(line));
    } else if (line.phase == RunPhase::Summary && line.kind == LineKind::CollectionRecovered) {
      report.summaries[line.collection] = line;
    } else if (line.phase == RunPhase::Summary) {
      EXPECT_EQ(line.text.rfind("Songs recovered for collection \"", 0), std::string::npos)
          << "a summary line without its counts: " << line.text;
    }
  }
  return report;
}

std::multiset<std::string> missing_lines(const Report& report) {
  std::multiset<std::string> missing;
  for (const auto* lines : {&report.scores, &report.collection_lines}) {
    for (const auto& line : *lines) {
      if (says_not_there(line.kind)) missing.insert(line.text);
    }
  }
  return missing;
}

std::string join(const std::vector<std::string>& row) {
  std::string text;
  for (const auto& field : row) text += (text.empty() ? "" : "|") + field;
  return text;
}

// The library's two files, built once; each run gets fresh copies.
class Library {
 public:
  Library() {
    {
      TestDb old_db(old_template());
      old_db.exec(kOldLayout);
      old_db.exec(kOldLibrary);
      TestDb new_db(new_template());
      new_db.exec(kNewLayout);
      new_db.exec(kNewLibrary);
    }
    old_bytes_ = file_bytes(old_template());
  }

  std::string old_template() const { return dir_.file("old.template"); }
  std::string new_template() const { return dir_.file("new.template"); }
  const std::string& old_bytes() const { return old_bytes_; }

 private:
  TempDir dir_;
  std::string old_bytes_;
};

struct Sweep {
  const char* name;
  Fault fault;
  bool persistent;
};

void PrintTo(const Sweep& sweep, std::ostream* os) { *os << sweep.name; }

class IoFaultSweep : public ::testing::TestWithParam<Sweep> {
 protected:
  struct Run {
    int status = 0;
    std::string out;
    std::string err;
    std::int64_t operations = 0;
    std::int64_t failures = 0;
    std::int64_t slept_us = 0;
    std::optional<FaultVfs::Op> first_failed;
  };

  // One whole run with the k-th operation failing; checks everything that
  // must hold whatever failed, and hands back what varies.
  Run run_with_fault_at(std::int64_t k) {
    SCOPED_TRACE("k = " + std::to_string(k));
    TempDir dir;
    const std::string old_path = dir.file("old.db");
    const std::string new_path = dir.file("new.db");
    std::filesystem::copy_file(library_.old_template(), old_path);
    std::filesystem::copy_file(library_.new_template(), new_path);

    ScriptedPlatform p;
    p.choose(old_path);
    p.choose(new_path);
    const auto memory_before = sqlite3_memory_used();
    vfs_.arm(GetParam().fault, k, GetParam().persistent);
    Run run;
    run.status = run_process(p.platform);
    vfs_.disarm();
    run.out = p.console.out;
    run.err = p.console.err;
    run.operations = vfs_.operations();
    run.failures = vfs_.failures();
    run.slept_us = vfs_.slept_us();
    run.first_failed = vfs_.first_failed();

    // Nothing outlives the run: every file closed, every allocation returned.
    EXPECT_EQ(vfs_.open_files(), 0);
    EXPECT_EQ(sqlite3_memory_used(), memory_before);

    EXPECT_EQ(file_bytes(old_path), library_.old_bytes());
    EXPECT_FALSE(std::filesystem::exists(old_path + "-journal"));
    // The journal that the run keeps between its commits goes when it closes.
    if (run.failures == 0) {
      EXPECT_FALSE(std::filesystem::exists(new_path + "-journal"));
    }
    check_ending(run);
    check_new_database(new_path, run);
    if (run.status == 1) check_run_again(old_path, new_path);
    return run;
  }

  static std::multiset<std::string> stored_hashes(const std::string& path) {
    std::multiset<std::string> hashes;
    TestDb db(path);
    for (const auto& row : db.rows("SELECT chart_hash FROM scores")) hashes.insert(row[0]);
    return hashes;
  }

  // What the player does after the run stopped: run again, the fault gone.
  // What was added stays and is told as a duplicate, the rest is added, and
  // the pair ends as after a run that never failed.
  static void check_run_again(const std::string& old_path, const std::string& new_path) {
    const std::multiset<std::string> before = stored_hashes(new_path);
    ScriptedPlatform p;
    p.choose(old_path);
    p.choose(new_path);
    ASSERT_EQ(run_process(p.platform), 0) << p.console.out << p.console.err;
    EXPECT_EQ(unaccounted_items(p.console.out), std::vector<std::string>()) << p.console.out;
    const std::multiset<std::string> whole = {"hashA", "hashB", "hashC"};
    EXPECT_EQ(stored_hashes(new_path), whole) << p.console.out;
    std::set<std::string> told_added;
    for (const RunLine& line : read_run_lines(p.console.out)) {
      if (line.kind == LineKind::ScoreAdded) told_added.insert(line.hash);
    }
    for (const auto& hash : whole) {
      EXPECT_EQ(told_added.count(hash) == 1, before.count(hash) == 0) << hash << "\n"
                                                                      << p.console.out;
    }
    std::set<std::string> entries;
    TestDb db(new_path);
    for (const auto& row : db.rows("SELECT collection, folderid FROM collections")) {
      entries.insert(join(row));
    }
    EXPECT_EQ(entries, kPlaceableEntries) << p.console.out;
  }

  // Exactly one of the three endings, each with what it writes.
  static void check_ending(const Run& run) {
    const auto out = read_run_lines(run.out);
    ASSERT_GE(out.size(), 2u) << run.out;
    EXPECT_EQ(out[0].kind, LineKind::SelectOld) << out[0].text;
    EXPECT_EQ(out[1].kind, LineKind::SelectNew) << out[1].text;
    const bool summary = std::any_of(
        out.begin(), out.end(), [](const RunLine& line) { return line.kind == LineKind::Done; });
    // The run never goes on past a new database gone as a whole, or a lock
    // held past the wait: a line that says so is the run's last.
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto reason = new_db_reason(out[i]);
      if (reason && ends_the_run(*reason)) {
        EXPECT_EQ(i + 1, out.size()) << "the run went on after: " << out[i].text << "\n" << run.out;
      }
    }
    switch (run.status) {
      case 0:
        EXPECT_EQ(run.err, "");
        ASSERT_TRUE(summary) << run.out;
        ASSERT_GE(out.size(), kSummaryTail.size()) << run.out;
        EXPECT_TRUE(
            std::equal(kSummaryTail.rbegin(), kSummaryTail.rend(), out.rbegin(),
                       [](LineKind kind, const RunLine& line) { return line.kind == kind; }))
            << run.out;
        break;
      case 1: {
        EXPECT_FALSE(summary) << run.out;
        EXPECT_EQ(run.err.rfind("Error: SqliteFailure(", 0), 0u) << run.err;
        EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
        // A phase that cannot start, the run's own statements, or a new
        // database gone as a whole end the run with its error: then the line
        // of the item that met it is the last, and gives the error's reason.
        const RunLine& last = out.back();
        if (const auto reason = new_db_reason(last)) {
          EXPECT_TRUE(ends_the_run(*reason)) << run.out << run.err;
          EXPECT_EQ(*reason, error_message(run.err)) << run.out << run.err;
          break;
        }
        EXPECT_TRUE(last.kind == LineKind::SelectNew || last.kind == LineKind::ScoresHeading ||
                    last.kind == LineKind::CollectionsHeading ||
                    last.kind == LineKind::EntryNotInOld ||
                    last.kind == LineKind::EntryOldSearchFailed ||
                    last.kind == LineKind::CollectionRestUnread)
            << run.out;
        break;
      }
      case 101:
        EXPECT_FALSE(summary) << run.out;
        // An unreadable collection name is the only fatal stop these faults can
        // cause; its message carries the failed step's description.
        EXPECT_NE(run.err.find("SqliteFailure("), std::string::npos) << run.err;
        EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
        break;
      default:
        ADD_FAILURE() << "exit status " << run.status;
    }
  }

  // Sound, every score row whole, and holding exactly what the run reported.
  static void check_new_database(const std::string& path, const Run& run) {
    TestDb db(path);
    EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");

    std::multiset<std::string> stored_hashes;
    for (const auto& row : db.rows(
             "SELECT score, crit, near, miss, gauge, gameflags, typeof(replay) || ':' || replay,"
             " timestamp, chart_hash, early, user_name, window_miss, local_score FROM scores")) {
      const std::string& hash = row[8];
      stored_hashes.insert(hash);
      const auto whole = kWholeScoreRows.find(hash);
      ASSERT_NE(whole, kWholeScoreRows.end()) << join(row);
      EXPECT_EQ(join(row), whole->second);
    }
    std::multiset<std::string> reported_hashes = {"hashB"};  // held before the run
    std::int64_t score_items = 0;
    const auto out = read_run_lines(run.out);
    for (const RunLine& line : out) {
      if (line.kind == LineKind::ScoreAdded) reported_hashes.insert(line.hash);
      if (starts_score_item(line.kind)) ++score_items;
    }
    // A commit whose last sync fails has reached the file, and perhaps the
    // disk: the score is reported lost, and may be there all the same (a later
    // run then reports it as a duplicate). Any other failure leaves nothing.
    if (run.first_failed == FaultVfs::Op::Sync) {
      std::multiset<std::string> at_most = reported_hashes;
      for (const auto& hash : unsure_hashes(run.out)) at_most.insert(hash);
      EXPECT_TRUE(
          std::includes(stored_hashes.begin(), stored_hashes.end(), reported_hashes.begin(),
                        reported_hashes.end()) &&
          std::includes(at_most.begin(), at_most.end(), stored_hashes.begin(), stored_hashes.end()))
          << run.out;
    } else {
      EXPECT_EQ(stored_hashes, reported_hashes) << run.out;
    }
    // A score is stored at most once per chart and time, whatever failed.
    EXPECT_EQ(std::set<std::string>(stored_hashes.begin(), stored_hashes.end()).size(),
              stored_hashes.size())
        << run.out;

    std::int64_t entries_added = 0;
    std::set<std::string> stored_entries;
    for (const auto& row : db.rows("SELECT collection, folderid FROM collections")) {
      EXPECT_EQ(kPlaceableEntries.count(join(row)), 1u) << join(row);
      EXPECT_TRUE(stored_entries.insert(join(row)).second) << "stored twice: " << join(row);
      ++entries_added;
    }
    if (run.status != 0) {
      // The run ended before or during the first pass, which writes nothing,
      // or in the second pass at the entry whose line is its last.
      const bool in_second_pass =
          !out.empty() && (out.back().kind == LineKind::EntryNotAdded ||
                           out.back().kind == LineKind::EntryNotInNew ||
                           out.back().kind == LineKind::EntryNewSearchFailed);
      if (!in_second_pass) {
        EXPECT_EQ(entries_added, 0) << run.out;
      }
      return;
    }
    const auto summary = std::find_if(out.begin(), out.end(), [](const RunLine& line) {
      return line.kind == LineKind::SummaryHeading;
    });
    ASSERT_NE(summary, out.end());
    ASSERT_NE(summary + 1, out.end());
    ASSERT_EQ(summary[1].kind, LineKind::ScoresRecovered) << summary[1].text;
    const long long added = summary[1].added, seen = summary[1].of;
    EXPECT_EQ(added, static_cast<long long>(reported_hashes.size()) - 1);
    // Every old row seen gives one line, a failed step included.
    EXPECT_EQ(seen, score_items) << run.out;
    EXPECT_EQ(unaccounted_items(run.out), std::vector<std::string>()) << run.out;
    EXPECT_LE(seen, kOldScoreRows + 1);

    std::int64_t summed = 0;
    int collections = 0;
    for (auto line = summary + 2; line != out.end() && line->kind != LineKind::Dashes;
         ++line, ++collections) {
      ASSERT_EQ(line->kind, LineKind::CollectionRecovered) << line->text;
      EXPECT_LE(line->added, line->of) << line->text;
      summed += line->added;
    }
    EXPECT_EQ(collections, 2) << run.out;
    if (run.first_failed == FaultVfs::Op::Sync) {
      // As for scores: an entry whose commit's last sync failed may be there.
      const auto failed_inserts = std::count_if(out.begin(), out.end(), [](const RunLine& line) {
        return line.kind == LineKind::EntryNotAdded;
      });
      EXPECT_LE(summed, entries_added) << run.out;
      EXPECT_LE(entries_added, summed + failed_inserts) << run.out;
    } else {
      EXPECT_EQ(summed, entries_added) << run.out;
    }
  }

  // Against the clean run: an item that a fault loses is reported with a line
  // that names a failure. Only an item that the clean run finds missing may be
  // called missing, and no line of the clean run's kinds stands in for a loss.
  static void check_words(const Run& run, const Run& clean) {
    const Report got = report_of(run.out);
    const Report want = report_of(clean.out);
    const std::multiset<std::string> missing = missing_lines(got);
    const std::multiset<std::string> truly_missing = missing_lines(want);
    EXPECT_TRUE(
        std::includes(truly_missing.begin(), truly_missing.end(), missing.begin(), missing.end()))
        << run.out;

    // Each old row gives one item, in scan order; a failed step ends the scan.
    ASSERT_LE(got.scores.size(), want.scores.size() + 1) << run.out;
    for (std::size_t i = 0; i < got.scores.size(); ++i) {
      const RunLine& item = got.scores[i];
      if (failure_of(item)) continue;
      ASSERT_LT(i, want.scores.size()) << run.out;
      if (item.text == want.scores[i].text) continue;
      // A score whose first copy was lost is added with its second copy.
      if (item.kind == LineKind::ScoreAdded && want.scores[i].kind == LineKind::ScoreDuplicate &&
          want.scores[i].hash == item.hash) {
        continue;
      }
      ADD_FAILURE() << "score " << i << " reported as \"" << item.text << "\", not as \""
                    << want.scores[i].text << "\" or a failure\n"
                    << run.out;
    }

    std::map<std::string, long long> told;
    for (const auto& line : got.collection_lines) {
      const auto failure = failure_of(line);
      EXPECT_TRUE(failure || says_not_there(line.kind) || line.kind == LineKind::EntryIdUnread)
          << line.text << "\n"
          << run.out;
      if (failure) ++told[*failure];
    }
    for (const auto& [name, summary] : got.summaries) {
      const auto clean_summary = want.summaries.find(name);
      ASSERT_NE(clean_summary, want.summaries.end()) << name;
      const RunLine& whole = clean_summary->second;
      if (summary.rest_unread) {
        EXPECT_LE(summary.of, whole.of) << name;
        continue;
      }
      EXPECT_EQ(summary.of, whole.of) << name << "\n" << run.out;
      EXPECT_LE(whole.added - summary.added, told[name]) << name << "\n" << run.out;
    }
  }

  static int failed_checks() {
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
      failed += result->GetTestPartResult(i).failed();
    return failed;
  }

  // Shared by every run: the layer stays registered, the library built once.
  FaultVfs& vfs_ = fault_vfs();
  const Library& library_ = shared_library();

  static const Library& shared_library() {
    static const Library library;
    return library;
  }
};

TEST_P(IoFaultSweep, EveryRunEndsCleanly) {
  const Run clean = run_with_fault_at(std::numeric_limits<std::int64_t>::max());
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
  ASSERT_EQ(clean.failures, 0);
  ASSERT_GT(clean.operations, 0);

  const Sweep& sweep = GetParam();
  std::map<int, int> endings;
  int stopped_at_an_item = 0;
  for (std::int64_t k = 1; k <= clean.operations; ++k) {
    const int failures_before = failed_checks();
    const Run run = run_with_fault_at(k);
    {
      SCOPED_TRACE("k = " + std::to_string(k));
      check_words(run, clean);
    }
    ++endings[run.status];
    const auto out = read_run_lines(run.out);
    stopped_at_an_item += run.status == 1 && !out.empty() && new_db_reason(out.back());
    EXPECT_GT(run.failures, 0) << "the fault never hit";
    if (sweep.fault == Fault::Busy) {
      if (!sweep.persistent) {
        // A lock that is held for a moment only delays the run.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, clean.out);
      } else if (run.status != 0 || run.out != clean.out) {
        // Nothing gives up on a held lock before the busy timeout.
        EXPECT_GE(run.slept_us, 5'000'000);
      }
    }
    if (failed_checks() > failures_before) {
      ADD_FAILURE() << "first failing k = " << k << "\n" << run.out << run.err;
      break;
    }
  }
  // Faults that make a statement fail for good reach the items' statements on
  // the new database too: some runs stop right there.
  if (sweep.fault != Fault::Busy) {
    EXPECT_GT(stopped_at_an_item, 0);
  }
  std::cout << "[ figures  ] " << GetParam().name << ": " << clean.operations
            << " operations; endings 0:" << endings[0] << " 1:" << endings[1] << " (at an item "
            << stopped_at_an_item << ") 101:" << endings[101] << "\n";
}

INSTANTIATE_TEST_SUITE_P(Faults, IoFaultSweep,
                         ::testing::Values(Sweep{"IoErrorOnce", Fault::IoError, false},
                                           Sweep{"IoErrorFromThenOn", Fault::IoError, true},
                                           Sweep{"DiskFullOnce", Fault::DiskFull, false},
                                           Sweep{"DiskFullFromThenOn", Fault::DiskFull, true},
                                           Sweep{"BusyOnce", Fault::Busy, false},
                                           Sweep{"BusyFromThenOn", Fault::Busy, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::testing
