// The picked files as the run meets them: an old database read where it lies,
// in a place that cannot be written, with nothing made beside it; and a file
// that is gone, moved, replaced or changed in place between its pick and the
// run, which ends the run before anything is opened or made in its place.

#include <gtest/gtest.h>
#include <sqlite3.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/database_error.h"
#include "run/process.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"
#include "text/quoted.h"

namespace scorebridge {
namespace {

namespace fs = std::filesystem;

const std::string kPrompts = "select your old db\nselect your new db\n";

// What a folder holds: each name with its size and a digest of its bytes, or
// what kind of thing it is.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(fs::u8path(folder))) {
    const std::string name = entry.path().filename().u8string();
    const auto status = entry.symlink_status();
    if (fs::is_regular_file(status)) {
      const std::string bytes = testing::file_bytes(entry.path().u8string());
      found[name] = std::to_string(bytes.size()) + " bytes, digest " +
                    std::to_string(std::hash<std::string>{}(bytes));
    } else {
      found[name] = "<not a regular file: " + std::to_string(static_cast<int>(status.type())) + ">";
    }
  }
  return found;
}

// One score and one collection entry whose song both files hold: a pair that
// both dialogs take.
void fill_pair(testing::TestDb& old_db, testing::TestDb& new_db) {
  old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, 'songs/a/ex.ksh');
    INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp)
      VALUES (1, 9000000, 1000, 20, 3, 0.75, 0, 1700000001);
    INSERT INTO collections(collection, mapid) VALUES ('fav', 1);)sql");
  new_db.exec(R"sql(
    INSERT INTO folders(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO charts(folderid, path, hash) VALUES (1, 'songs/a/ex.ksh', 'hash-a');)sql");
}

// Both files in their layouts and filled as above, in a folder of their own.
// No connection of the test's own stays open: Windows deletes no open file.
struct FilledPair {
  testing::TempDir dir;
  std::string old_path = dir.file("old.db");
  std::string new_path = dir.file("new.db");

  FilledPair() {
    testing::TestDb old_db(old_path);
    testing::TestDb new_db(new_path);
    old_db.exec(testing::kOldLayout);
    new_db.exec(testing::kNewLayout);
    fill_pair(old_db, new_db);
  }
};

// The scripted dialogs, with something done to the files once both picks are
// taken and before the run opens them.
class ChangingDialog : public platform::Dialog {
 public:
  ChangingDialog(testing::ScriptedDialog& picks, std::function<void()> change)
      : picks_(picks), change_(std::move(change)) {}

  platform::DialogOutcome select_file(const platform::DialogRequest& request) override {
    platform::DialogOutcome outcome = picks_.select_file(request);
    if (++answered_ == 2) change_();
    return outcome;
  }

 private:
  testing::ScriptedDialog& picks_;
  std::function<void()> change_;
  int answered_ = 0;
};

#ifndef _WIN32
// Opens the writing end of a FIFO as soon as something opens it to read, and
// closes it again: a run that opens the FIFO fails at its first read instead
// of waiting for a writer for good.
class FifoUnblocker {
 public:
  explicit FifoUnblocker(std::string path)
      : thread_([this, path = std::move(path)] {
          while (!stop_) {
            // Only once the FIFO is there: the picks before it are regular files.
            struct stat info {};
            const bool fifo = ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
            const int fd = fifo ? ::open(path.c_str(), O_WRONLY | O_NONBLOCK) : -1;
            if (fd >= 0) {
              opened_ = true;
              ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~FifoUnblocker() {
    stop_ = true;
    thread_.join();
  }
  FifoUnblocker(const FifoUnblocker&) = delete;
  FifoUnblocker& operator=(const FifoUnblocker&) = delete;
  bool opened() const { return opened_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::thread thread_;
};
#endif

enum class Picked { Old, New };

enum class Change {
  Deleted,
  MovedAway,
  ReplacedByACopy,
  ReplacedByAFolder,
  ReplacedByAFifo,
  CopiedOverInPlace,
  CopiedOverKeepingItsTime
};

struct ChangeCase {
  const char* name;
  Picked which;
  Change change;
  const char* why;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// Another database of the same size written over the file in place, as
// `cp other.db old.db` does: the same file, with other scores (or, for the
// new database, none to tell apart, another version number).
void copy_another_over(const std::string& path) {
  // File times come from a clock that moves in ticks of a few milliseconds; a
  // person's copy comes many ticks after the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::string other = path + ".other";
  fs::copy_file(fs::u8path(path), fs::u8path(other));
  {
    testing::TestDb db(other);
    db.exec("UPDATE scores SET score = score - 1; PRAGMA user_version = 7;");
  }
  const std::string bytes = testing::file_bytes(other);
  fs::remove(fs::u8path(other));
  ASSERT_EQ(bytes.size(), fs::file_size(fs::u8path(path)));
  ASSERT_NE(bytes, testing::file_bytes(path));
  std::ofstream(fs::u8path(path), std::ios::binary | std::ios::trunc) << bytes;
}

#ifdef _WIN32
// The file's last-write time as Windows keeps it, in 100 ns.
using WriteTime = std::uint64_t;

HANDLE open_attributes(const std::string& path) {
  return CreateFileW(
      fs::u8path(path).wstring().c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
}

WriteTime last_write_time(const std::string& path) {
  HANDLE file = open_attributes(path);
  FILETIME written{};
  const BOOL got = GetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  EXPECT_TRUE(got);
  return (static_cast<WriteTime>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}

void set_last_write_time(const std::string& path, WriteTime time) {
  HANDLE file = open_attributes(path);
  const FILETIME written{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
}
#else
using WriteTime = fs::file_time_type;

WriteTime last_write_time(const std::string& path) { return fs::last_write_time(fs::u8path(path)); }

void set_last_write_time(const std::string& path, WriteTime time) {
  fs::last_write_time(fs::u8path(path), time);
}
#endif

void apply(Change change, const std::string& path) {
  switch (change) {
    case Change::Deleted:
      fs::remove(fs::u8path(path));
      break;
    case Change::MovedAway:
      fs::rename(fs::u8path(path), fs::u8path(path + ".moved"));
      break;
    case Change::ReplacedByACopy:
      // The same bytes, but another file: not the one the check read.
      fs::copy_file(fs::u8path(path), fs::u8path(path + ".copy"));
      fs::rename(fs::u8path(path + ".copy"), fs::u8path(path));
      break;
    case Change::ReplacedByAFolder:
      fs::remove(fs::u8path(path));
      fs::create_directory(fs::u8path(path));
      break;
    case Change::ReplacedByAFifo:
#ifndef _WIN32
      fs::remove(fs::u8path(path));
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
#endif
      break;
    case Change::CopiedOverInPlace:
      copy_another_over(path);
      break;
    case Change::CopiedOverKeepingItsTime: {
      // As `cp -p` and Windows' copy do: the modification time is the one it
      // had, to its last unit.
      const auto modified = last_write_time(path);
      copy_another_over(path);
      set_last_write_time(path, modified);
      ASSERT_EQ(last_write_time(path), modified);
      break;
    }
  }
}

class ChangedAfterItsPick : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedAfterItsPick, EndsTheRunNamingItAndMakesNothingInItsPlace) {
  const FilledPair files;
  const std::string path = GetParam().which == Picked::Old ? files.old_path : files.new_path;
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);
  std::map<std::string, std::string> changed;
  ChangingDialog dialog(p.dialog, [&] {
    apply(GetParam().change, path);
    changed = snapshot(files.dir.path());
  });
  platform::Platform platform{p.console, dialog};

  int status = 0;
#ifndef _WIN32
  if (GetParam().change == Change::ReplacedByAFifo) {
    FifoUnblocker unblocker(path);
    status = run_process(platform);
    EXPECT_FALSE(unblocker.opened()) << "the run opened the FIFO";
  } else {
    status = run_process(platform);
  }
#else
  status = run_process(platform);
#endif
  EXPECT_EQ(p.dialog.refusals, std::vector<testing::Refusal>{});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(p.console.out, kPrompts);
  EXPECT_EQ(p.console.err,
            "Error: SqliteFailure(CannotOpen (extended code 14), " +
                text::quoted("unable to open database file: " + path + ": " + GetParam().why) +
                ")\n");
  EXPECT_EQ(snapshot(files.dir.path()), changed) << "something was made or changed";
}

constexpr const char* kGone = "gone since it was picked";
constexpr const char* kReplaced = "another file took its place since it was picked";
constexpr const char* kNotRegular = "no longer a regular file";
constexpr const char* kChanged = "changed since it was picked";

std::vector<ChangeCase> changes() {
  std::vector<ChangeCase> cases = {
      {"OldDeleted", Picked::Old, Change::Deleted, kGone},
      {"OldMovedAway", Picked::Old, Change::MovedAway, kGone},
      {"OldReplacedByACopy", Picked::Old, Change::ReplacedByACopy, kReplaced},
      {"OldReplacedByAFolder", Picked::Old, Change::ReplacedByAFolder, kNotRegular},
      {"NewDeleted", Picked::New, Change::Deleted, kGone},
      {"NewMovedAway", Picked::New, Change::MovedAway, kGone},
      {"NewReplacedByACopy", Picked::New, Change::ReplacedByACopy, kReplaced},
      {"NewReplacedByAFolder", Picked::New, Change::ReplacedByAFolder, kNotRegular},
      {"OldCopiedOverInPlace", Picked::Old, Change::CopiedOverInPlace, kChanged},
      {"OldCopiedOverKeepingItsTime", Picked::Old, Change::CopiedOverKeepingItsTime, kChanged},
      {"NewCopiedOverInPlace", Picked::New, Change::CopiedOverInPlace, kChanged},
      {"NewCopiedOverKeepingItsTime", Picked::New, Change::CopiedOverKeepingItsTime, kChanged},
  };
#ifndef _WIN32
  cases.push_back({"OldReplacedByAFifo", Picked::Old, Change::ReplacedByAFifo, kNotRegular});
  cases.push_back({"NewReplacedByAFifo", Picked::New, Change::ReplacedByAFifo, kNotRegular});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Picks, ChangedAfterItsPick, ::testing::ValuesIn(changes()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Both files read between the picks and the run, by SQLite and byte for byte,
// as a check, a backup tool or a file manager's preview reads them: a read is
// no change, and the run carries the pair over.
TEST(ReadAfterItsPick, IsNoChange) {
  const FilledPair files;
  testing::ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);
  ChangingDialog dialog(p.dialog, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (const std::string& path : {files.old_path, files.new_path}) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
      EXPECT_FALSE(testing::file_bytes(path).empty());
    }
  });
  platform::Platform platform{p.console, dialog};
  EXPECT_EQ(run_process(platform), 0) << p.console.err;
  EXPECT_EQ(p.console.err, "");
  EXPECT_NE(p.console.out.find("Added score for chart with hash: hash-a\n"), std::string::npos)
      << p.console.out;
}

#ifndef _WIN32
// The old database in each journal mode and with the files a game leaves
// beside it: a WAL-mode file closed cleanly (nothing beside it), one closed
// without a checkpoint (its -wal and -shm), one whose -shm is gone (copied
// without it), a rollback-journal file, and one whose game kept its journal
// between commits (PERSIST: a -journal with a zeroed header, not hot).
enum class OldFiles {
  WalClosedCleanly,
  WalWithIndex,
  WalWithoutIndex,
  RollbackJournal,
  KeptJournal
};

struct PlaceCase {
  const char* name;
  OldFiles files;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

// Writes the old database of `fill_pair` into `folder` as `files` says.
void write_old_database(const std::string& folder, OldFiles files) {
  const std::string path = folder + "/old.db";
  testing::TempDir scratch;
  testing::TestDb unused_new(scratch.file("new.db"));
  unused_new.exec(testing::kNewLayout);
  {
    testing::TestDb old_db(path);
    old_db.exec(testing::kOldLayout);
    if (files == OldFiles::KeptJournal) {
      old_db.exec("PRAGMA journal_mode=PERSIST");
    } else if (files != OldFiles::RollbackJournal) {
      old_db.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
    }
    if (files == OldFiles::WalWithIndex || files == OldFiles::WalWithoutIndex) {
      ASSERT_EQ(sqlite3_db_config(old_db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
                SQLITE_OK);
    }
    fill_pair(old_db, unused_new);
  }
  if (files == OldFiles::WalWithoutIndex) fs::remove(path + "-shm");
  ASSERT_EQ(fs::exists(path + "-wal"),
            files == OldFiles::WalWithIndex || files == OldFiles::WalWithoutIndex);
  ASSERT_EQ(fs::exists(path + "-shm"), files == OldFiles::WalWithIndex);
  ASSERT_EQ(fs::exists(path + "-journal"), files == OldFiles::KeptJournal);
}

std::string new_database_in(const testing::TempDir& dir) {
  const std::string path = dir.file("new.db");
  testing::TestDb old_unused(dir.file("unused-old.db"));
  old_unused.exec(testing::kOldLayout);
  testing::TestDb new_db(path);
  new_db.exec(testing::kNewLayout);
  fill_pair(old_unused, new_db);
  return path;
}

// The run as the player starts it, both picks checked: it carried the score
// over, and the new database holds it.
void expect_carried_over(int status, const testing::ScriptedPlatform& p,
                         const std::string& new_path) {
  EXPECT_EQ(status, 0) << p.console.out << p.console.err;
  EXPECT_EQ(p.dialog.refusals, std::vector<testing::Refusal>{});
  EXPECT_NE(p.console.out.find("Added score for chart with hash: hash-a\n"), std::string::npos)
      << p.console.out;
  EXPECT_EQ(testing::TestDb(new_path).value("SELECT count(*) FROM scores"), "1");
}

// Mounts made from here on are this test process's own and go with it.
bool own_mounts() {
  static const bool own = ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return own;
}

class ReadOnlyPlace : public ::testing::TestWithParam<PlaceCase> {};

// A backup on a mounted image or a read-only stick: the folder, bound read-only
// onto itself.
TEST_P(ReadOnlyPlace, OnAReadOnlyMountIsCarriedOverAndStaysByteForByte) {
  testing::TempDir backup;
  write_old_database(backup.path(), GetParam().files);
  if (::geteuid() != 0 || !own_mounts()) GTEST_SKIP() << "needs root for a read-only bind mount";
  const std::string folder = backup.path();
  ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
  struct Unmount {
    std::string folder;
    ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
  } unmount{folder};
  ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
            0);
  ASSERT_NE(::access(folder.c_str(), W_OK), 0) << "the folder is still writable";
  const auto before = snapshot(folder);
  testing::TempDir game;
  const std::string new_path = new_database_in(game);

  testing::ScriptedPlatform p;
  p.choose(backup.file("old.db"));
  p.choose(new_path);
  expect_carried_over(run_process(p.platform), p, new_path);
  EXPECT_EQ(snapshot(folder), before);
}

// A backup that the account may only read, in a folder where it may not
// create files: the run goes on in a child that gives root up.
TEST_P(ReadOnlyPlace, ReadOnlyFileInAClosedFolderIsCarriedOverAndStaysByteForByte) {
  testing::TempDir backup;
  write_old_database(backup.path(), GetParam().files);
  const std::string folder = backup.path();
  for (const auto& entry : fs::directory_iterator(folder)) ::chmod(entry.path().c_str(), 0444);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  testing::TempDir game;
  const std::string new_path = new_database_in(game);
  ASSERT_EQ(::chmod(game.path().c_str(), 0777), 0);
  for (const auto& entry : fs::directory_iterator(game.path())) ::chmod(entry.path().c_str(), 0666);
  const auto before = snapshot(folder);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // nobody, whom no permission bit lets write there.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    if (::access(folder.c_str(), W_OK) == 0) ::_exit(91);
    testing::ScriptedPlatform p;
    p.choose(backup.file("old.db"));
    p.choose(new_path);
    const int status = run_process(p.platform);
    const bool added =
        p.console.out.find("Added score for chart with hash: hash-a\n") != std::string::npos;
    ::_exit(status == 0 && added && p.dialog.refusals.empty() ? 0 : 100 + status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 91) GTEST_SKIP() << "the account may write in the folder";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "100 + the run's status, or 90: could not give root up";
  EXPECT_EQ(testing::TestDb(new_path).value("SELECT count(*) FROM scores"), "1");
  EXPECT_EQ(snapshot(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Backups, ReadOnlyPlace,
                         ::testing::Values(PlaceCase{"WalClosedCleanly",
                                                     OldFiles::WalClosedCleanly},
                                           PlaceCase{"WalWithIndex", OldFiles::WalWithIndex},
                                           PlaceCase{"WalWithoutIndex", OldFiles::WalWithoutIndex},
                                           PlaceCase{"RollbackJournal", OldFiles::RollbackJournal},
                                           PlaceCase{"KeptJournal", OldFiles::KeptJournal}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });
#endif

}  // namespace
}  // namespace scorebridge
