// How the new database is journaled for a run: one sync for each score's
// commit where WAL mode can work, the game's rollback journal where it cannot
// (no shared memory beside the file), and in every case the file handed back
// in the mode it was found in, with nothing beside it; a file that a run which
// did not end left in WAL mode is put back by the next run, whoever opened
// the file in between.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "faults/vfs_shim.h"
#include "run/process.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"
#include "support/test_db.h"

namespace scorebridge::testing {
namespace {

namespace fs = std::filesystem;

// A file-system layer that counts syncs and, if asked, maps no shared memory,
// as a network share or a file system without shared mappings.
class CountingVfs : public VfsShim {
 public:
  explicit CountingVfs(bool shared_memory)
      : VfsShim("scorebridge-counting", static_cast<int>(sizeof(File))),
        shared_memory_(shared_memory) {
    vfs_.xOpen = open;
    install();
  }

  int syncs = 0;

 private:
  struct File {
    ShimFile shim;
    CountingVfs* owner;
  };

  static File* as_file(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

  static int sync(sqlite3_file* file, int flags) {
    ++as_file(file)->owner->syncs;
    sqlite3_file* real = as_file(file)->shim.real;
    return real->pMethods->xSync(real, flags);
  }

  static int refuse_map(sqlite3_file*, int, int, int, void volatile**) {
    return SQLITE_IOERR_SHMMAP;
  }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                  int* out_flags) {
    auto* owner = static_cast<CountingVfs*>(VfsShim::of(vfs));
    as_file(file)->owner = owner;
    return owner->open_real(name, &as_file(file)->shim, flags, out_flags,
                            owner->shared_memory_ ? &kMethods : &kWithoutSharedMemory);
  }

  static inline const sqlite3_io_methods kMethods = [] {
    sqlite3_io_methods methods = pass_through_file_methods();
    methods.xSync = sync;
    return methods;
  }();
  static inline const sqlite3_io_methods kWithoutSharedMemory = [] {
    sqlite3_io_methods methods = kMethods;
    methods.xShmMap = refuse_map;
    return methods;
  }();

  bool shared_memory_;
};

constexpr int kScores = 60;

// `kScores` old scores, each with its chart in the new database.
void fill(GameFiles& files) {
  files.old_db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kScores) +
      ") INSERT INTO difficulties(rowid, path) SELECT i, 'songs/' || i || '.ksh' FROM n;"
      "INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp) "
      "SELECT rowid, 9000000, 1000, 10, 1, 0.5, 0, 1700000000 + rowid FROM difficulties;");
  files.new_db.exec(
      "INSERT INTO charts(path, hash) SELECT 'songs/' || value || '.ksh', 'hash' || value FROM "
      "(WITH RECURSIVE n(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM n WHERE value < " +
      std::to_string(kScores) + ") SELECT value FROM n)");
}

struct ToolRun {
  int status = 0;
  std::string out;
  int syncs = 0;
};

ToolRun run_tool(const GameFiles& files, bool shared_memory) {
  ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);
  p.console.input = "\n";
  CountingVfs vfs(shared_memory);
  ToolRun run;
  run.status = run_process(p.platform);
  run.out = p.console.out + p.console.err;
  run.syncs = vfs.syncs;
  return run;
}

// The bytes of `from` into `to`, made or truncated first: `to` may be open in
// SQLite, which Windows lets no one replace or delete.
void copy_over(const std::string& from, const std::string& to) {
  std::ofstream(to, std::ios::binary | std::ios::trunc) << file_bytes(from);
}

// The file's mark of its journal mode: 1 for a rollback journal, 2 for WAL.
int header_mode(const std::string& path) { return file_bytes(path).at(18); }

std::string beside(const std::string& path) {
  std::string found;
  for (const char* suffix : {"-wal", "-shm", "-journal", "-scorebridge"}) {
    if (fs::exists(path + suffix)) found += suffix;
  }
  return found;
}

struct Case {
  const char* name;
  bool shared_memory;
  // The most syncs that a score's commit may cost.
  double syncs_per_score;
};

class JournalForTheRun : public ::testing::TestWithParam<Case> {};

TEST_P(JournalForTheRun, CarriesEverythingAndLeavesTheFileAsItWas) {
  GameFiles files;
  fill(files);
  const ToolRun run = run_tool(files, GetParam().shared_memory);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Recovered " + std::to_string(kScores) + "/"), std::string::npos)
      << run.out;
  EXPECT_EQ(files.new_db.value("SELECT count(*) FROM scores"), std::to_string(kScores));
  EXPECT_LE(static_cast<double>(run.syncs) / kScores, GetParam().syncs_per_score)
      << run.syncs << " syncs";
  EXPECT_EQ(header_mode(files.new_path), 1);
  EXPECT_EQ(beside(files.new_path), "");
  EXPECT_EQ(files.new_db.value("PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Files, JournalForTheRun,
    // Where WAL mode works, one sync for each commit and a few for the switch,
    // the checkpoint and the way back; without shared memory, the kept journal's five.
    ::testing::Values(Case{"WalForTheRun", true, 1.2}, Case{"NoSharedMemory", false, 5.2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The files that a run killed in the middle of its WAL mode leaves: the file
// marked for WAL, its latest rows in the -wal only, and the -shm. A plain
// SQLite reads them whole, and the next run takes them as its own: it adds
// the rest and puts the file back in the rollback journal mode.
TEST(JournalForTheRun, NextRunPutsBackWhatAKilledRunLeft) {
  GameFiles files;
  fill(files);
  {
    // A writer's files copied while it is in the middle: what a kill leaves.
    TempDir writer_dir;
    const std::string writer_path = writer_dir.file("new.db");
    fs::copy_file(files.new_path, writer_path);
    TestDb writer(writer_path);
    writer.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
    writer.exec(
        "INSERT INTO scores(score, crit, near, miss, gauge, gameflags, replay, timestamp, "
        "chart_hash) VALUES (9000000, 1000, 10, 1, 0.5, 0, '', 1700000001, 'hash1')");
    for (const char* suffix : {"", "-wal", "-shm"}) {
      copy_over(writer_path + suffix, files.new_path + suffix);
    }
    // The run's mark, made before it took the file into WAL mode.
    std::ofstream(files.new_path + "-scorebridge") << "a run's\n";
  }
  ASSERT_EQ(header_mode(files.new_path), 2);
  ASSERT_EQ(beside(files.new_path), "-wal-shm-scorebridge");
  {
    // As the game would open them: a plain SQLite, on a copy of the three files.
    TempDir game_dir;
    const std::string game_path = game_dir.file("new.db");
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::copy_file(files.new_path + suffix, game_path + suffix);
    }
    TestDb plain(game_path);
    EXPECT_EQ(plain.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(plain.value("SELECT count(*) FROM scores"), "1");
  }
  // The game, opening and closing it, folds the -wal in: the run's mark stays.
  { TestDb(files.new_path).value("SELECT count(*) FROM scores"); }
  ASSERT_EQ(beside(files.new_path), "-scorebridge");

  const ToolRun run = run_tool(files, true);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Skipping duplicate with (hash, timestamp): (hash1, 1700000001)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Recovered " + std::to_string(kScores - 1) + "/"), std::string::npos);
  EXPECT_EQ(header_mode(files.new_path), 1);
  EXPECT_EQ(beside(files.new_path), "");
  TestDb plain(files.new_path);
  EXPECT_EQ(plain.value("SELECT count(*) FROM scores"), std::to_string(kScores));
  EXPECT_EQ(plain.value("PRAGMA journal_mode"), "delete");
}

// A file that the game itself keeps in WAL mode, closed with nothing beside
// it, stays in WAL mode.
TEST(JournalForTheRun, GameFileInWalModeStaysInIt) {
  GameFiles files;
  fill(files);
  {
    TempDir game_dir;
    const std::string game_path = game_dir.file("new.db");
    fs::copy_file(files.new_path, game_path);
    TestDb(game_path).exec("PRAGMA journal_mode = WAL");
    ASSERT_EQ(beside(game_path), "");
    copy_over(game_path, files.new_path);
  }
  ASSERT_EQ(header_mode(files.new_path), 2);
  const ToolRun run = run_tool(files, true);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_LE(run.syncs, kScores * 6 / 5);
  EXPECT_EQ(header_mode(files.new_path), 2);
  EXPECT_EQ(beside(files.new_path), "");
  EXPECT_EQ(files.new_db.value("SELECT count(*) FROM scores"), std::to_string(kScores));
}

}  // namespace
}  // namespace scorebridge::testing
