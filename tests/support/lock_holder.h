#pragma once

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scorebridge::testing {

// What another program is doing with a database, held for real through
// SQLite's own locking.
enum class HeldBy {
  Immediate,        // BEGIN IMMEDIATE in a rollback journal mode: the reserved lock
  Pending,          // a commit that waits for a reader: the pending lock
  Exclusive,        // BEGIN EXCLUSIVE: the pending and the exclusive lock
  ReadTransaction,  // BEGIN and a SELECT in a rollback journal mode: a shared lock
  WalWrite,         // BEGIN IMMEDIATE in WAL mode: the -shm's write lock
  WalRead,          // BEGIN and a SELECT in WAL mode
  WalOpen,          // the file open in WAL mode, no transaction
};

// The name of a kind on lock_holder's command line, and back.
const char* name_of(HeldBy kind);
std::optional<HeldBy> held_by_named(const std::string& name);

// When a hold is taken: at once, or by take_after_a_commit().
enum class Take { now, later };

// Connections on `path` that hold what `kind` says, until the object goes:
// then each transaction is rolled back and each connection closed, so no hot
// journal stays behind. A WAL kind puts the file in WAL mode first, at the
// open. Empty `error` when it holds (or, with Take::later, when it is open);
// SQLite's message otherwise.
class SqliteHold {
 public:
  SqliteHold(const std::string& path, HeldBy kind, Take take = Take::now);
  ~SqliteHold();
  SqliteHold(const SqliteHold&) = delete;
  SqliteHold& operator=(const SqliteHold&) = delete;

  // With Take::later: waits until another connection has committed to the
  // file since it was opened, then takes the hold, as the game would start
  // writing in the middle of a run. Until then it takes no lock that a
  // dialog's check could see: in a rollback journal mode even a read's shared
  // lock counts as a reader that holds off commits, so there the commit is
  // seen in the file change counter of the header, read past SQLite; in WAL
  // mode, where commits leave the header alone, by SQLite's data version,
  // whose read takes no lock that the check minds. A file that another
  // connection takes from a rollback journal mode into WAL mode (the run does
  // so before its first score) is followed into it: the switch is no commit,
  // and the data version counts from then on. A lock of the other's in
  // the way of the hold is tried again at once rather than by SQLite's busy
  // handler, whose sleeps would let a program that commits in a loop keep
  // the lock for good. Within `limit`, or false with `error` set. Not for
  // HeldBy::Pending, whose commit is meant to meet a lock.
  bool take_after_a_commit(std::chrono::milliseconds limit);

  const std::string& error() const { return error_; }

 private:
  bool in_wal_mode() const;
  void take();
  bool run(sqlite3* db, const char* sql, bool busy_expected = false);
  std::optional<long long> commit_count();
  std::optional<long long> data_version();
  bool header_says_wal() const;

  std::string path_;
  HeldBy kind_;
  std::vector<sqlite3*> connections_;
  std::string error_;
  // While taking after a commit: a busy statement is tried again until then.
  std::optional<std::chrono::steady_clock::time_point> retry_until_;
  long long opened_count_ = 0;
  // A rollback-mode file that another connection has since taken into WAL mode.
  bool followed_into_wal_ = false;
};

// The same hold kept by another process, as another program keeps it: on
// POSIX systems a forked child (a process's own locks never keep itself out);
// on Windows this process, whose locks keep out every other handle. held()
// says whether the hold was taken; the destructor ends it and, on POSIX,
// waits for the child.
class LockHolder {
 public:
  LockHolder(const std::string& path, HeldBy kind);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  const std::string& error() const { return error_; }

 private:
  bool held_ = false;
  std::string error_;
#ifdef _WIN32
  std::unique_ptr<SqliteHold> hold_;
#else
  int release_fd_ = -1;
  int child_ = -1;
#endif
};

// Whether a writer's exclusive lock goes unseen by a check that takes no lock
// (db/sqlite_locks.h reads the range): under Wine, which lets such a read
// through where Windows refuses it.
bool old_writer_unseen();

}  // namespace scorebridge::testing
