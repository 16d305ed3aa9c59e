// Telling the layouts apart without touching the file: WAL-mode files whose
// schema is still in the journal, and files that another connection holds.

#include "db/database_probe.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "support/game_layouts.h"

namespace scorebridge::db {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> found;
  // Through UTF-8 paths: a narrow name would be read in Windows' ANSI code page.
  for (const auto& entry : fs::directory_iterator(fs::u8path(folder))) {
    found[entry.path().filename().u8string()] = testing::file_bytes(entry.path().u8string());
  }
  return found;
}

// A WAL-mode file whose whole layout is still in its -wal journal, as the
// game leaves it when it stops without a checkpoint.
void write_layout_into_the_journal(const std::string& path, const char* layout) {
  testing::TestDb db(path);
  db.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
  ASSERT_EQ(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
            SQLITE_OK);
  db.exec(layout);
}

struct JournalCase {
  const char* name;
  const char* layout;
  bool keep_index;  // the -shm file
  DatabaseContent content;
};

void PrintTo(const JournalCase& c, std::ostream* os) { *os << c.name; }

class LayoutInTheJournal : public ::testing::TestWithParam<JournalCase> {};

TEST_P(LayoutInTheJournal, IsSeenAndTheFilesStayAsTheyWere) {
  testing::TempDir dir;
  const std::string path = dir.file("game.db");
  write_layout_into_the_journal(path, GetParam().layout);
  ASSERT_GT(fs::file_size(path + "-wal"), 0u);
  if (!GetParam().keep_index) fs::remove(path + "-shm");
  const auto before = snapshot(dir.path());

  EXPECT_EQ(probe_database(path), GetParam().content);
  EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, LayoutInTheJournal,
    ::testing::Values(
        JournalCase{"OldWithIndex", testing::kOldLayout, true, DatabaseContent::OldLayout},
        JournalCase{"OldWithoutIndex", testing::kOldLayout, false, DatabaseContent::OldLayout},
        JournalCase{"NewWithIndex", testing::kNewLayout, true, DatabaseContent::NewLayout},
        JournalCase{"NewWithoutIndex", testing::kNewLayout, false, DatabaseContent::NewLayout},
        JournalCase{"UnrelatedWithoutIndex", "CREATE TABLE notes (text)", false,
                    DatabaseContent::Neither}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The name reaches the file system byte for byte, whatever an SQLite URI
// would make of it.
#ifdef _WIN32
// Windows allows no '?' in a name. The dialog gives a drive letter and
// backslashes; forward slashes and the long-path prefix name the same file.
TEST(ProbeDatabase, ReadsAFileWhoseNameLooksLikeUriSyntax) {
  testing::TempDir dir;
  const std::string folder = dir.file("a#b%41 d&e=f \xc3\xa9");
  fs::create_directory(fs::u8path(folder));
  const std::string path = folder + "/old#mode=rw&x.db";
  testing::TestDb(path).exec(testing::kOldLayout);
  const auto before = snapshot(folder);
  const std::string native = fs::u8path(path).make_preferred().u8string();
  std::string forward = native;
  std::replace(forward.begin(), forward.end(), '\\', '/');

  for (const std::string& spelling : {path, native, forward, "\\\\?\\" + native}) {
    EXPECT_EQ(probe_database(spelling), DatabaseContent::OldLayout) << spelling;
  }
  EXPECT_EQ(snapshot(folder), before);
}
#else
TEST(ProbeDatabase, ReadsAFileWhoseNameLooksLikeUriSyntax) {
  testing::TempDir dir;
  const std::string folder = dir.file("a?b#c%41 d&e=f \xc3\xa9");
  fs::create_directory(fs::u8path(folder));
  const std::string path = folder + "/old?mode=rw.db";
  testing::TestDb(path).exec(testing::kOldLayout);
  const auto before = snapshot(folder);

  EXPECT_EQ(probe_database(path), DatabaseContent::OldLayout);
  EXPECT_EQ(probe_database("/" + path), DatabaseContent::OldLayout);
  EXPECT_EQ(snapshot(folder), before);
}
#endif

struct LockCase {
  const char* name;
  const char* journal_mode;
  const char* lock;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class HeldFile : public ::testing::TestWithParam<LockCase> {};

// The game may hold its database while the player picks it: the probe takes
// no lock, so it neither waits for the game's nor refuses the file for it.
TEST_P(HeldFile, IsToldAtOnceWithoutWaiting) {
  testing::TempDir dir;
  const std::string path = dir.file("new.db");
  testing::TestDb game(path);
  game.exec(std::string("PRAGMA journal_mode=") + GetParam().journal_mode);
  game.exec(testing::kNewLayout);
  game.exec(GetParam().lock);
  game.exec("INSERT INTO folders(path) VALUES ('songs/a')");
  const auto before = snapshot(dir.path());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(probe_database(path), DatabaseContent::NewLayout);
  // Far below the run's own busy wait of 5 s, which a waiting probe would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(snapshot(dir.path()), before);
  game.exec("COMMIT");
}

INSTANTIATE_TEST_SUITE_P(
    Locks, HeldFile,
    ::testing::Values(LockCase{"RollbackExclusive", "DELETE", "BEGIN EXCLUSIVE"},
                      LockCase{"WalExclusive", "WAL", "BEGIN EXCLUSIVE"},
                      LockCase{"WalExclusiveLockingMode", "WAL",
                               "PRAGMA locking_mode=EXCLUSIVE; BEGIN IMMEDIATE"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::db
