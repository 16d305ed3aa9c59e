// Telling the layouts apart without touching the file: WAL-mode files whose
// schema is still in the journal, files that another connection holds or that
// a killed writer left, and a temporary folder that cannot be written.

#include "game/database_probe.h"
#include "game/pair_probe.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/game_layouts.h"

namespace scorebridge::game {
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

// What a picked file holds, as each dialog's check finds it.
DatabaseContent content_as_picked(const std::string& path) {
  const DatabaseContent as_old = probe_old_database(path).content;
  EXPECT_EQ(probe_new_database(path, path).content, as_old) << "the checks differ on " << path;
  return as_old;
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

  EXPECT_EQ(content_as_picked(path), GetParam().content);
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
TEST(PickedFile, ReadsAFileWhoseNameLooksLikeUriSyntax) {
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
    EXPECT_EQ(content_as_picked(spelling), DatabaseContent::OldLayout) << spelling;
  }
  EXPECT_EQ(snapshot(folder), before);
}
#else
TEST(PickedFile, ReadsAFileWhoseNameLooksLikeUriSyntax) {
  testing::TempDir dir;
  const std::string folder = dir.file("a?b#c%41 d&e=f \xc3\xa9");
  fs::create_directory(fs::u8path(folder));
  const std::string path = folder + "/old?mode=rw.db";
  testing::TestDb(path).exec(testing::kOldLayout);
  const auto before = snapshot(folder);

  EXPECT_EQ(content_as_picked(path), DatabaseContent::OldLayout);
  EXPECT_EQ(content_as_picked("/" + path), DatabaseContent::OldLayout);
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
  EXPECT_EQ(content_as_picked(path), DatabaseContent::NewLayout);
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

// The old layout in the file itself, and the new one only in its -wal: the
// game moved its tables over and has not checkpointed since.
constexpr const char* kMoveToTheNewLayout =
    "DROP TABLE scores; DROP TABLE collections; DROP TABLE difficulties; DROP TABLE maps;";

void checkpoint_old_then_journal_the_new(testing::TestDb& db) {
  db.exec("PRAGMA journal_mode=WAL");
  db.exec(testing::kOldLayout);
  db.exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint=0");
  ASSERT_EQ(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
            SQLITE_OK);
  db.exec(kMoveToTheNewLayout);
  db.exec(testing::kNewLayout);
}

// What the file alone says, without its journal: the old layout.
DatabaseContent content_of_the_file_alone(const std::string& path) {
  testing::TempDir elsewhere;
  const std::string copy = elsewhere.file("alone.db");
  fs::copy_file(fs::u8path(path), fs::u8path(copy));
  return content_as_picked(copy);
}

TEST(WriterStillOpen, ItsNewestCommitsInTheJournalAreSeenAndNothingIsWritten) {
  testing::TempDir dir;
  const std::string path = dir.file("game.db");
  testing::TestDb game(path);
  checkpoint_old_then_journal_the_new(game);
  // The game still reads: its read transaction pins the journal.
  game.exec("BEGIN; SELECT count(*) FROM charts;");
  ASSERT_EQ(content_of_the_file_alone(path), DatabaseContent::OldLayout);
  const auto before = snapshot(dir.path());

  EXPECT_EQ(content_as_picked(path), DatabaseContent::NewLayout);
  EXPECT_EQ(snapshot(dir.path()), before);
  game.exec("COMMIT");
  // The game goes on writing as before: the probe left it nothing to trip over.
  game.exec("INSERT INTO folders(path) VALUES ('songs/a')");
  EXPECT_EQ(game.value("SELECT count(*) FROM folders"), "1");
}

#ifndef _WIN32
struct KilledCase {
  const char* name;
  const char* journal_mode;
  // The transaction that the writer does not finish.
  const char* unfinished;
  const char* left_beside;
  DatabaseContent content;
};

void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.name; }

class KilledWriter : public ::testing::TestWithParam<KilledCase> {};

// A game killed in the middle of moving its tables over, after pages of the
// unfinished transaction reached the -wal, or the file itself with a hot
// rollback journal beside it. The last commits in a -wal are read; a hot
// journal is neither played back nor ignored: the file is one a writer left
// in the middle of a change.
TEST_P(KilledWriter, LeavesItsFilesAsTheyWere) {
  testing::TempDir dir;
  const std::string path = dir.file("game.db");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    testing::TestDb game(path);
    game.exec(std::string("PRAGMA journal_mode=") + GetParam().journal_mode);
    if (std::string(GetParam().journal_mode) == "WAL") {
      checkpoint_old_then_journal_the_new(game);
    } else {
      game.exec(testing::kOldLayout);
    }
    game.exec(std::string("PRAGMA cache_size=1; BEGIN; ") + GetParam().unfinished);
    const char state = ::testing::Test::HasFailure() ? 'x' : 'w';
    (void)!write(ready[1], &state, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_EQ(state, 'w') << "the writer could not write";
  ASSERT_TRUE(fs::exists(fs::u8path(path + GetParam().left_beside)));
  const auto before = snapshot(dir.path());

  EXPECT_EQ(content_as_picked(path), GetParam().content);
  EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, KilledWriter,
    ::testing::Values(
        KilledCase{"Wal", "WAL",
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                   "2000) INSERT INTO folders(path) SELECT printf('%0200d', i) FROM n",
                   "-shm", DatabaseContent::NewLayout},
        KilledCase{"HotRollbackJournal", "DELETE",
                   "DROP TABLE maps; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                   "FROM n WHERE i < 2000) INSERT INTO scores(hitstats) SELECT zeroblob(200) "
                   "FROM n",
                   "-journal", DatabaseContent::Interrupted}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
#endif

// The temporary folder, for the length of a test: every name by which SQLite,
// the C++ library or Windows find it.
class TemporaryFolderSetting {
 public:
  explicit TemporaryFolderSetting(const std::string& folder) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      set(name, folder);
    }
  }
  ~TemporaryFolderSetting() {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        set(kNames[i], *saved_[i]);
      } else {
        unset(kNames[i]);
      }
    }
  }
  TemporaryFolderSetting(const TemporaryFolderSetting&) = delete;
  TemporaryFolderSetting& operator=(const TemporaryFolderSetting&) = delete;

 private:
  static constexpr const char* kNames[] = {"TMPDIR", "TMP", "TEMP", "SQLITE_TMPDIR"};
  static void set(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
  }
  static void unset(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
  }
  std::vector<std::optional<std::string>> saved_;
};

enum class TempKind { ReadOnly, Missing, Full };

struct TempCase {
  const char* name;
  TempKind kind;
  bool keep_index;  // the -shm file beside the -wal
};

void PrintTo(const TempCase& c, std::ostream* os) { *os << c.name; }

#ifndef _WIN32
// Mounts made from here on are this test process's own and go with it.
bool own_mounts() {
  static const bool own = ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return own;
}
#endif

// Makes `folder` a temporary folder of the kind; false when this system or
// account cannot.
bool make_temporary_folder(TempKind kind, const std::string& folder) {
  if (kind == TempKind::Missing) return true;
#ifdef _WIN32
  (void)folder;
  return false;  // Windows keeps no bits that stop creating files in a folder
#else
  fs::create_directory(folder);
  if (::geteuid() != 0) {
    // Only root can make a file system full at will; the bits bind other accounts.
    return kind == TempKind::ReadOnly && ::chmod(folder.c_str(), 0555) == 0;
  }
  if (!own_mounts()) return false;
  if (kind == TempKind::ReadOnly) {
    return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
  }
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
  std::ofstream filler(folder + "/filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  return true;
#endif
}

// Takes a file system mounted for the test away again before its folder goes.
struct Unmount {
  std::string folder;
  ~Unmount() {
#ifndef _WIN32
    ::umount2(folder.c_str(), MNT_DETACH);
#endif
  }
};

class TemporaryFolder : public ::testing::TestWithParam<TempCase> {};

// The probe needs no temporary folder: whatever it is, a file whose layout is
// only in its -wal is told right, and nothing is created there.
TEST_P(TemporaryFolder, ChangesNothingAndNothingIsCreatedThere) {
  testing::TempDir dir;
  const std::string path = dir.file("old.db");
  write_layout_into_the_journal(path, testing::kOldLayout);
  if (!GetParam().keep_index) fs::remove(fs::u8path(path + "-shm"));
  const std::string temporary = dir.file("temporary");
  const Unmount unmount{temporary};
  if (!make_temporary_folder(GetParam().kind, temporary)) {
    GTEST_SKIP() << "this account cannot make such a temporary folder here";
  }
  const auto before = snapshot(dir.path());
  const auto temporary_before =
      fs::exists(fs::u8path(temporary)) ? snapshot(temporary) : decltype(before){};

  DatabaseContent content;
  {
    TemporaryFolderSetting setting(temporary);
    content = content_as_picked(path);
  }
  EXPECT_EQ(content, DatabaseContent::OldLayout);
  if (GetParam().kind == TempKind::Missing) {
    EXPECT_FALSE(fs::exists(fs::u8path(temporary)));
  } else {
    EXPECT_EQ(snapshot(temporary), temporary_before);
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TemporaryFolder,
                         ::testing::Values(TempCase{"ReadOnly", TempKind::ReadOnly, false},
                                           TempCase{"ReadOnlyWithIndex", TempKind::ReadOnly, true},
                                           TempCase{"Missing", TempKind::Missing, false},
                                           TempCase{"MissingWithIndex", TempKind::Missing, true},
                                           TempCase{"Full", TempKind::Full, false},
                                           TempCase{"FullWithIndex", TempKind::Full, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::game
