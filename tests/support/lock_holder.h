#pragma once

#include <sqlite3.h>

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

// Connections on `path` that hold what `kind` says, until the object goes:
// then each transaction is rolled back and each connection closed, so no hot
// journal stays behind. A WAL kind puts the file in WAL mode first. Empty
// `error` when it holds; SQLite's message otherwise.
class SqliteHold {
 public:
  SqliteHold(const std::string& path, HeldBy kind);
  ~SqliteHold();
  SqliteHold(const SqliteHold&) = delete;
  SqliteHold& operator=(const SqliteHold&) = delete;

  const std::string& error() const { return error_; }

 private:
  bool run(sqlite3* db, const char* sql, bool busy_expected = false);

  std::vector<sqlite3*> connections_;
  std::string error_;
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

}  // namespace scorebridge::testing
