// The power cut at any moment of a run: a whole run is recorded operation by
// operation, and for every operation the disk is rebuilt as it would be if
// the power went right after it, with several ways of losing what was not yet
// synced. Whatever was lost, SQLite recovers a sound new database holding
// every score and collection entry that the run had reported or counted as
// added by then, the old database is as it was, and a second run on the
// recovered pair adds exactly the rest.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "faults/disk_recorder.h"
#include "faults/power_cut.h"
#include "run/process.h"
#include "support/game_layouts.h"
#include "support/line_tally.h"
#include "support/scripted_platform.h"
#include "support/test_db.h"

namespace scorebridge::testing {
namespace {

// Four old scores go in, one is there already, one has no chart in the new
// database; three collection entries go in, one has no song there.
constexpr const char* kOldLibrary = R"sql(
INSERT INTO maps(rowid, path) VALUES (1, 'songs/alpha'), (2, 'songs/beta'), (3, 'songs/gamma');
INSERT INTO difficulties(rowid, mapid, path) VALUES
  (1, 1, 'songs/alpha/ex.ksh'), (2, 1, 'songs/alpha/nov.ksh'), (3, 2, 'songs/beta/mx.ksh'),
  (4, 2, 'songs/beta/hd.ksh'), (5, 3, 'songs/gamma/ex.ksh');
INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp) VALUES
  (1, 9876543, 1200, 30, 2, 0.875, 1, 1700000001),
  (2, 8000000, 900, 100, 20, 0.5, 0, 1700000002),
  (3, 10000000, 1500, 0, 0, 1.0, 4294967295, 1700000003),
  (5, 7000000, 800, 150, 40, 0.25, 2, 1700000004),
  (4, 9100000, 1100, 60, 9, 0.75, 0, 1700000005),
  (1, 9900000, 1210, 25, 1, 0.9, 1, 1700000006);
INSERT INTO collections(collection, mapid) VALUES
  ('Favourites', 1), ('Favourites', 2), ('Favourites', 3), ('Hard "ones"', 2);
)sql";

constexpr const char* kNewLibrary = R"sql(
INSERT INTO folders(rowid, path) VALUES (1, 'songs/alpha'), (2, 'songs/beta');
INSERT INTO charts(folderid, path, hash) VALUES
  (1, 'songs/alpha/ex.ksh', 'hashA'), (1, 'songs/alpha/nov.ksh', 'hashB'),
  (2, 'songs/beta/mx.ksh', 'hashC'), (2, 'songs/beta/hd.ksh', 'hashD');
INSERT INTO scores(score, crit, near, miss, gauge, gameflags, replay, timestamp, chart_hash)
  VALUES (8000000, 900, 100, 20, 0.5, 0, 'r', 1700000002, 'hashB');
INSERT INTO collections(collection, folderid) VALUES ('Played', 2);
)sql";

constexpr const char* kAdded = "Added score for chart with hash: ";
constexpr const char* kSkipped = "Skipping duplicate with (hash, timestamp): (";

using Rows = std::vector<std::vector<std::string>>;
using Hashes = std::vector<std::string>;  // sorted, repeats kept

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The chart hashes of the "Added score" lines that `out` holds whole.
Hashes added_hashes(const std::string& out) {
  Hashes hashes;
  for (const auto& line : lines_of(out.substr(0, out.rfind('\n') + 1))) {
    if (starts_with(line, kAdded)) hashes.push_back(line.substr(std::string(kAdded).size()));
  }
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

Hashes minus(const Hashes& all, const Hashes& some) {
  Hashes rest;
  std::set_difference(all.begin(), all.end(), some.begin(), some.end(), std::back_inserter(rest));
  return rest;
}

std::size_t count_starting(const std::string& out, const std::string& prefix) {
  const auto lines = lines_of(out);
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(),
                    [&](const std::string& line) { return starts_with(line, prefix); }));
}

// A raw connection for looking into a recovered disk, which may be broken:
// a failing statement is noted, not a test failure.
class Probe {
 public:
  explicit Probe(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      note("open");
    }
  }
  ~Probe() { sqlite3_close_v2(db_); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // Each row as texts, NULL as "NULL"; none once anything has failed.
  Rows rows(const std::string& sql) {
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    if (!error_.empty()) return rows;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      note(sql);
      return rows;
    }
    int rc = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
        row.push_back(text ? std::string(text, size) : std::string("NULL"));
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) note(sql);
    sqlite3_finalize(stmt);
    return rows;
  }

  Rows sorted_rows(const std::string& sql) {
    Rows result = rows(sql);
    std::sort(result.begin(), result.end());
    return result;
  }

  // What failed first, or nothing.
  const std::string& error() const { return error_; }

 private:
  void note(const std::string& what) {
    if (error_.empty()) error_ = std::string(sqlite3_errmsg(db_)) + " (" + what + ")";
  }

  sqlite3* db_ = nullptr;
  std::string error_;
};

Hashes column(const Rows& rows, std::size_t index) {
  Hashes values;
  for (const auto& row : rows) values.push_back(row[index]);
  std::sort(values.begin(), values.end());
  return values;
}

constexpr char kJournalMagic[] = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";

constexpr const char* kScoreRows = "SELECT * FROM scores";
constexpr const char* kEntryRows = "SELECT rowid, collection, folderid FROM collections";
constexpr const char* kEntryContents = "SELECT collection, folderid FROM collections";
constexpr const char* kSchema = "SELECT type, name, tbl_name, sql FROM sqlite_master";

// Every table of the new database that the tool must leave alone, with its rows.
std::map<std::string, Rows> other_tables(Probe& db) {
  std::map<std::string, Rows> tables;
  tables["sqlite_master"] = db.sorted_rows(kSchema);
  for (const auto& row : db.rows("SELECT name FROM sqlite_master WHERE type = 'table'")) {
    if (row[0] != "scores" && row[0] != "collections") {
      tables[row[0]] = db.sorted_rows("SELECT * FROM \"" + row[0] + "\"");
    }
  }
  return tables;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ToolRun {
  int status = 0;
  std::string out;
  std::string err;
  Recording recording;
};

// One in-process run of the tool on a pair, through the recording layer;
// syncs are recorded but skip the real disk, which only the model needs.
ToolRun run_tool(const std::string& old_path, const std::string& new_path) {
  ScriptedPlatform p;
  p.choose(old_path);
  p.choose(new_path);
  p.console.input = "\n";
  ToolRun run;
  {
    DiskRecorder recorder(&p.console.out, DiskRecorder::Syncs::Skipped);
    run.status = run_process(p.platform);
    run.recording = recorder.recording();
  }
  run.out = p.console.out;
  run.err = p.console.err;
  return run;
}

// The library, the recorded run on it, and what that run leaves behind.
struct Reference {
  TempDir dir;
  std::string old_path = dir.file("old.db");
  std::string new_path = dir.file("new.db");
  std::string old_bytes;
  Rows scores_before;
  Rows entries_before;
  std::map<std::string, Rows> others;
  ToolRun run;
  Hashes added;
  std::size_t skipped = 0;
  Rows scores;
  std::map<std::string, std::vector<std::string>> entries_by_rowid;
  Rows entry_contents;

  Reference() {
    {
      GameFiles files;
      files.old_db.exec(kOldLibrary);
      files.new_db.exec(kNewLibrary);
      std::filesystem::copy_file(files.old_path, old_path);
      std::filesystem::copy_file(files.new_path, new_path);
    }
    old_bytes = file_bytes(old_path);
    {
      Probe db(new_path);
      scores_before = db.sorted_rows(kScoreRows);
      entries_before = db.sorted_rows(kEntryContents);
      others = other_tables(db);
      EXPECT_EQ(db.error(), "");
    }
    run = run_tool(old_path, new_path);
    added = added_hashes(run.out);
    skipped = count_starting(run.out, kSkipped);
    Probe db(new_path);
    scores = db.sorted_rows(kScoreRows);
    for (const auto& row : db.rows(kEntryRows)) entries_by_rowid[row[0]] = {row[1], row[2]};
    entry_contents = db.sorted_rows(kEntryContents);
    EXPECT_EQ(db.error(), "");
  }
};

// What a rebuilt disk holds once SQLite has recovered it, and what is wrong
// with it whatever the moment of the cut.
struct Verdict {
  std::vector<std::string> faults;
  Hashes scores_added;
  bool rolled_back = false;
  std::map<std::string, std::vector<std::string>> entries_by_rowid;
};

class PowerCutSweep : public ::testing::Test {
 protected:
  static const Reference& reference() {
    static const Reference ref;
    return ref;
  }

  struct Figures {
    std::size_t cut_points = 0;
    std::size_t checks = 0;
    std::size_t disks = 0;
    // Distinct disks on which SQLite found a journal to roll back.
    std::size_t rolled_back = 0;
    // Distinct databases that SQLite recovered from those disks, each run again.
    std::size_t second_runs = 0;
    // Checks that found anything wrong, and of those the ones with a fault
    // other than a missing row: a broken disk or a second run gone wrong.
    std::size_t wrong = 0;
    std::size_t unsound = 0;
    std::size_t lost_rows = 0;
    std::size_t most_lost_at_once = 0;
    std::vector<std::string> first_wrong;
  };

  // Every cut point, every way of losing the unsynced writes.
  Figures sweep(Durability durability) {
    const Reference& ref = reference();
    const Recording& recording = ref.run.recording;
    Figures figures;
    figures.cut_points = recording.ops.size() + 1;
    std::map<std::string, Verdict> verdicts;
    for (std::size_t cut = 0; cut <= recording.ops.size(); ++cut) {
      for (const Loss loss : every_loss()) {
        const auto disk = disk_after_power_cut(recording, cut, loss, durability);
        std::string key;
        for (const auto& [name, bytes] : disk) key += name + '\0' + bytes + '\0';
        auto found = verdicts.find(key);
        if (found == verdicts.end()) {
          found = verdicts.emplace(key, inspect(disk)).first;
          figures.rolled_back += found->second.rolled_back;
        }
        std::vector<std::string> wrong = found->second.faults;
        const std::size_t lost = check_reported(found->second, cut, wrong);
        ++figures.checks;
        figures.lost_rows += lost;
        figures.most_lost_at_once = std::max(figures.most_lost_at_once, lost);
        if (wrong.empty()) continue;
        ++figures.wrong;
        if (!found->second.faults.empty()) ++figures.unsound;
        if (figures.first_wrong.size() < 5) {
          std::string text = "cut after " + std::to_string(cut) + " operations, " + name_of(loss);
          for (const auto& fault : wrong) text += "\n    " + fault;
          figures.first_wrong.push_back(text);
        }
      }
    }
    figures.disks = verdicts.size();
    figures.second_runs = second_runs_.size();
    return figures;
  }

  // Every score whose line was out before the cut, and every collection entry
  // whose insert had returned, must be on the disk; the number missing.
  static std::size_t check_reported(const Verdict& verdict, std::size_t cut,
                                    std::vector<std::string>& wrong) {
    const Reference& ref = reference();
    const auto& ops = ref.run.recording.ops;
    // The latest moment of the cut: all the output written before the next operation.
    const std::size_t printed = cut < ops.size() ? ops[cut].console_position : ref.run.out.size();
    std::size_t lost = 0;
    for (const auto& hash :
         minus(added_hashes(ref.run.out.substr(0, printed)), verdict.scores_added)) {
      wrong.push_back("lost the score reported added for " + hash);
      ++lost;
    }
    for (const Commit& commit : ref.run.recording.commits) {
      if (commit.table != "collections" || commit.ops_before > cut) continue;
      const std::string rowid = std::to_string(commit.rowid);
      const auto held = verdict.entries_by_rowid.find(rowid);
      if (held == verdict.entries_by_rowid.end() ||
          held->second != ref.entries_by_rowid.at(rowid)) {
        wrong.push_back("lost the collection entry counted as added as row " + rowid);
        ++lost;
      }
    }
    return lost;
  }

  // Recovers the disk with SQLite, checks what it holds, then runs the tool
  // on the recovered pair.
  Verdict inspect(const std::map<std::string, std::string>& disk) {
    const Reference& ref = reference();
    Verdict verdict;
    auto& faults = verdict.faults;
    TempDir dir;
    for (const auto& [name, bytes] : disk) write_file(dir.file(name), bytes);
    const std::string old_path = dir.file("old.db");
    const std::string new_path = dir.file("new.db");
    if (disk.count("old.db-journal") != 0) faults.push_back("the old database has a journal");
    if (disk.count("old.db") != 0 && disk.at("old.db") != ref.old_bytes) {
      faults.push_back("the old database changed");
    }
    // The run reads the old database past the recorder: it lies as the run left it.
    if (disk.count("old.db") == 0) write_file(old_path, file_bytes(ref.old_path));
    // A journal that begins with its magic number is one SQLite plays back.
    const auto journal = disk.find("new.db-journal");
    verdict.rolled_back =
        journal != disk.end() && journal->second.compare(0, 8, kJournalMagic, 8) == 0;
    {
      Probe db(new_path);
      const Rows integrity = db.rows("PRAGMA integrity_check");
      if (integrity != Rows{{"ok"}}) {
        faults.push_back("not sound after recovery: " +
                         (integrity.empty() ? db.error() : integrity[0][0]));
        return verdict;
      }
      if (other_tables(db) != ref.others) faults.push_back("another table changed");
      const Rows scores = db.sorted_rows(kScoreRows);
      if (!std::includes(ref.scores.begin(), ref.scores.end(), scores.begin(), scores.end()) ||
          !std::includes(scores.begin(), scores.end(), ref.scores_before.begin(),
                         ref.scores_before.end())) {
        faults.push_back("the scores are not those held before and some the run adds whole");
      }
      if (!db.rows("SELECT 1 FROM scores GROUP BY chart_hash, timestamp HAVING count(*) > 1")
               .empty()) {
        faults.push_back("a score stored twice");
      }
      verdict.scores_added = minus(column(scores, 12), column(ref.scores_before, 12));
      for (const auto& row : db.rows(kEntryRows))
        verdict.entries_by_rowid[row[0]] = {row[1], row[2]};
      const Rows entries = db.sorted_rows(kEntryContents);
      if (!std::includes(ref.entry_contents.begin(), ref.entry_contents.end(), entries.begin(),
                         entries.end()) ||
          !std::includes(entries.begin(), entries.end(), ref.entries_before.begin(),
                         ref.entries_before.end())) {
        faults.push_back("the collection entries are not those held before and some the run adds");
      }
      if (!db.error().empty()) {
        faults.push_back("cannot read the recovered database: " + db.error());
        return verdict;
      }
    }
    // Many disks recover to the same database: each of those gets run again once.
    std::string recovered = file_bytes(new_path);
    if (std::filesystem::exists(new_path + "-journal")) {
      recovered += '\0' + file_bytes(new_path + "-journal");
    }
    auto second = second_runs_.find(recovered);
    if (second == second_runs_.end()) {
      second =
          second_runs_.emplace(recovered, second_run_faults(old_path, new_path, verdict)).first;
    }
    faults.insert(faults.end(), second->second.begin(), second->second.end());
    return verdict;
  }

  // The recovered pair run again: the scores carried over are duplicates, the
  // rest goes in, and the pair ends as after a run that was never cut.
  static std::vector<std::string> second_run_faults(const std::string& old_path,
                                                    const std::string& new_path,
                                                    const Verdict& verdict) {
    const Reference& ref = reference();
    std::vector<std::string> faults;
    const ToolRun again = run_tool(old_path, new_path);
    if (again.status != 0 || !again.err.empty()) {
      faults.push_back("the second run ended with " + std::to_string(again.status) + ": " +
                       again.err);
      return faults;
    }
    for (const auto& wrong : unaccounted_items(again.out)) {
      faults.push_back("the second run's lines do not add up: " + wrong + "\n" + again.out);
    }
    if (added_hashes(again.out) != minus(ref.added, verdict.scores_added)) {
      faults.push_back("the second run added other scores than the rest:\n" + again.out);
    }
    bool all_skipped =
        count_starting(again.out, kSkipped) == ref.skipped + verdict.scores_added.size();
    for (const auto& hash : verdict.scores_added) {
      all_skipped = all_skipped && again.out.find(kSkipped + hash + ", ") != std::string::npos;
    }
    if (!all_skipped)
      faults.push_back("the second run did not skip the carried scores:\n" + again.out);
    Probe db(new_path);
    if (db.sorted_rows(kScoreRows) != ref.scores) {
      faults.push_back("after the second run the scores differ from a whole run's");
    }
    if (db.sorted_rows(kEntryContents) != ref.entry_contents) {
      faults.push_back("after the second run the collection entries differ from a whole run's");
    }
    if (!db.error().empty()) faults.push_back("cannot read after the second run: " + db.error());
    if (file_bytes(old_path) != ref.old_bytes)
      faults.push_back("the second run changed the old database");
    return faults;
  }

  // What is wrong after running the tool again on each recovered database.
  std::map<std::string, std::vector<std::string>> second_runs_;

  static void print(const char* name, const Figures& figures) {
    std::cout << "[ figures  ] " << name << ": " << figures.cut_points << " cut points x "
              << every_loss().size() << " ways of losing unsynced writes = " << figures.checks
              << " checks (" << figures.disks << " distinct disks, " << figures.rolled_back
              << " with a journal rolled back, " << figures.second_runs
              << " databases recovered and run again); found wrong: " << figures.wrong
              << " (unsound: " << figures.unsound << ", rows lost: " << figures.lost_rows << ")\n";
  }
};

// The recording is the whole run: the new database, the journal through which
// its journal mode is changed, its -wal, the run's mark beside it, syncs, and
// one commit per row the run adds. The old database is read through the
// look-only layer, which wraps the system's own and never this recorder: it
// is not among the files opened, and not a byte of it changes.
TEST_F(PowerCutSweep, RecordsTheWholeRun) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.run.status, 0) << ref.run.out << ref.run.err;
  const Recording& recording = ref.run.recording;
  std::set<std::string> opened;
  for (const auto& [path, bytes] : recording.initial) {
    opened.insert(std::filesystem::path(path).filename().string());
  }
  EXPECT_EQ(opened, (std::set<std::string>{"new.db", "new.db-journal", "new.db-wal",
                                           "new.db-scorebridge"}));
  EXPECT_EQ(file_bytes(ref.old_path), ref.old_bytes);
  for (const char* beside : {"-journal", "-wal", "-shm"}) {
    EXPECT_FALSE(std::filesystem::exists(ref.old_path + beside)) << beside;
  }
  std::map<std::string, std::map<DiskOp::Kind, int>> kinds;
  for (const DiskOp& op : recording.ops) {
    ++kinds[std::filesystem::path(op.path).filename().string()][op.kind];
  }
  EXPECT_EQ(kinds.count("old.db"), 0u) << "the run wrote to the old database";
  EXPECT_GT(kinds["new.db"][DiskOp::Kind::Write], 0);
  EXPECT_GT(kinds["new.db"][DiskOp::Kind::Sync], 0);
  EXPECT_GT(kinds["new.db-journal"][DiskOp::Kind::Sync], 0);
  EXPECT_GT(kinds["new.db-journal"][DiskOp::Kind::Delete], 0);
  // One sync of the -wal for each commit, a few more for a checkpoint.
  EXPECT_GE(kinds["new.db-wal"][DiskOp::Kind::Sync], static_cast<int>(ref.added.size()) + 3);
  EXPECT_LE(kinds["new.db-wal"][DiskOp::Kind::Sync], static_cast<int>(ref.added.size()) + 3 + 4);
  EXPECT_EQ(kinds["new.db-wal"][DiskOp::Kind::Delete], 1);
  EXPECT_EQ(kinds["new.db-scorebridge"][DiskOp::Kind::Delete], 1);

  EXPECT_EQ(ref.added.size(), 4u) << ref.run.out;
  EXPECT_EQ(unaccounted_items(ref.run.out), std::vector<std::string>()) << ref.run.out;
  std::map<std::string, std::size_t> commits;
  for (const Commit& commit : recording.commits) ++commits[commit.table];
  EXPECT_EQ(commits["scores"], ref.added.size());
  EXPECT_EQ(commits["collections"], 3u);
  EXPECT_NE(ref.run.out.find("Songs recovered for collection \"Favourites\": 2/3"),
            std::string::npos)
      << ref.run.out;
  // Each score's commit falls between the file operations around its line.
  std::size_t reported = 0;
  for (const Commit& commit : recording.commits) {
    if (commit.table != "scores") continue;
    ASSERT_GT(commit.ops_before, 0u);
    ASSERT_LT(commit.ops_before, recording.ops.size());
    const std::string& out = ref.run.out;
    EXPECT_EQ(
        added_hashes(out.substr(0, recording.ops[commit.ops_before - 1].console_position)).size(),
        reported);
    EXPECT_EQ(added_hashes(out.substr(0, recording.ops[commit.ops_before].console_position)).size(),
              reported + 1);
    ++reported;
  }
}

// A commit's one sync of the -wal keeps no new size of it: the journal grew,
// in zeros synced on their own, before the frames were written into it. A
// drive shut down while a sync ran was seen to keep a frame that grew the file
// but not the file's new size.
TEST_F(PowerCutSweep, CommitsOnlyOverwriteWhatTheWalAlreadyHas) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.run.status, 0) << ref.run.out << ref.run.err;
  const Recording& recording = ref.run.recording;
  // For each sync of the -wal, the operation's index and whether the journal
  // was longer then than at the sync before it.
  std::vector<std::pair<std::size_t, bool>> syncs;
  std::int64_t size = 0;
  std::int64_t synced = 0;
  for (std::size_t i = 0; i < recording.ops.size(); ++i) {
    const DiskOp& op = recording.ops[i];
    if (std::filesystem::path(op.path).filename() != "new.db-wal") continue;
    switch (op.kind) {
      case DiskOp::Kind::Write:
        size = std::max(size, op.offset + static_cast<std::int64_t>(op.bytes.size()));
        break;
      case DiskOp::Kind::Truncate:
        size = op.offset;
        break;
      case DiskOp::Kind::Delete:
      case DiskOp::Kind::Create:
        size = synced = 0;
        break;
      case DiskOp::Kind::Sync:
        syncs.emplace_back(i, size > synced);
        synced = size;
        break;
    }
  }
  std::size_t checked = 0;
  for (const Commit& commit : recording.commits) {
    auto last = std::find_if(syncs.rbegin(), syncs.rend(),
                             [&](const auto& sync) { return sync.first < commit.ops_before; });
    ASSERT_NE(last, syncs.rend()) << "a commit before any sync of the -wal";
    EXPECT_FALSE(last->second) << "the " << commit.table << " commit after operation "
                               << commit.ops_before << " grew the -wal";
    ++checked;
  }
  EXPECT_EQ(checked, ref.added.size() + 3);
}

TEST_F(PowerCutSweep, LosesNothingReportedAdded) {
  ASSERT_EQ(reference().run.status, 0);
  const Figures figures = sweep(Durability::AsSynced);
  print("as synced", figures);
  EXPECT_GT(figures.rolled_back, 0u) << "no cut left SQLite a journal to play back";
  EXPECT_EQ(figures.wrong, 0u);
  for (const auto& text : figures.first_wrong) ADD_FAILURE() << text;
}

// With a deletion durable only once its folder is synced, a journal deleted to
// commit could come back after the cut and roll back a commit that the run had
// reported. The new connection commits without deleting its journal, so
// nothing reported is lost here either.
TEST_F(PowerCutSweep, LosesNothingReportedAddedWhenDeletionsAwaitAFolderSync) {
  ASSERT_EQ(reference().run.status, 0);
  const Figures figures = sweep(Durability::NamesAwaitFolderSync);
  print("names await a folder sync", figures);
  EXPECT_GT(figures.rolled_back, 0u) << "no cut left SQLite a journal to play back";
  EXPECT_EQ(figures.wrong, 0u);
  for (const auto& text : figures.first_wrong) ADD_FAILURE() << text;
}

// The sweep sees durability go: with the syncs dropped, cuts lose rows that
// the run had reported added.
TEST_F(PowerCutSweep, FindsLostRowsWhenTheSyncsAreDropped) {
  ASSERT_EQ(reference().run.status, 0);
  const Figures figures = sweep(Durability::SyncsDropped);
  print("syncs dropped", figures);
  EXPECT_GT(figures.lost_rows, 0u);
  EXPECT_GT(figures.wrong, 0u);
}

}  // namespace
}  // namespace scorebridge::testing
