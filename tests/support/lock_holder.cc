/*
 * Takes and keeps real SQLite locks on a database file, so that tests can meet a file in use.
 * SqliteHold opens its connections and either takes the hold at once or notes a commit count,
 * polls it until another connection commits, and takes the hold then. The first failure is kept as
 * text in `error_`, which the later steps check. LockHolder wraps such a hold: on POSIX a forked
 * child owns it and talks to the parent through two pipes, on Windows the object lives in this
 * process.
 */
#include "support/lock_holder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <fstream>
#include <thread>

namespace scorebridge::testing {
namespace {

struct KindName {
  HeldBy kind;
  const char* name;
};

// Read in both directions by the two lookups below; a kind without a row here would come out as
// "?".
constexpr KindName kNames[] = {
    {HeldBy::Immediate, "immediate"}, {HeldBy::Pending, "pending"},
    {HeldBy::Exclusive, "exclusive"}, {HeldBy::ReadTransaction, "read"},
    {HeldBy::WalWrite, "wal-write"},  {HeldBy::WalRead, "wal-read"},
    {HeldBy::WalOpen, "wal-open"},
};

// Every SQLite database has this table, so the read works whatever the file's layout.
constexpr const char* kRead = "SELECT count(*) FROM sqlite_master";

}  // namespace

const char* name_of(HeldBy kind) {
  for (const KindName& entry : kNames) {
    if (entry.kind == kind) return entry.name;
  }
  return "?";
}

std::optional<HeldBy> held_by_named(const std::string& name) {
  for (const KindName& entry : kNames) {
    if (name == entry.name) return entry.kind;
  }
  return std::nullopt;
}

// With `busy_expected`, a busy result counts as success. Otherwise it is an error at once, unless
// `retry_until_` is set, which is so just while take_after_a_commit() takes its hold.
bool SqliteHold::run(sqlite3* db, const char* sql, bool busy_expected) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  while (rc == SQLITE_BUSY && !busy_expected && retry_until_ &&
         std::chrono::steady_clock::now() < *retry_until_) {
    std::this_thread::yield();
    rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK || (busy_expected && rc == SQLITE_BUSY)) return true;
  error_ = std::string(sql) + ": " + sqlite3_errmsg(db);
  return false;
}

bool SqliteHold::in_wal_mode() const {
  return kind_ == HeldBy::WalWrite || kind_ == HeldBy::WalRead || kind_ == HeldBy::WalOpen;
}

// The header's file format bytes (offsets 18 and 19), read past SQLite: 2
// for WAL mode.
bool SqliteHold::header_says_wal() const {
  std::ifstream file(path_, std::ios::binary);
  char bytes[2];
  return file.seekg(18) && file.read(bytes, sizeof bytes) && bytes[0] == 2 && bytes[1] == 2;
}

std::optional<long long> SqliteHold::data_version() {
  // The same connection each time: SQLite's data versions can be compared only when read on one
  // connection.
  sqlite3* db = connections_.front();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr) != SQLITE_OK) {
    error_ = std::string("PRAGMA data_version: ") + sqlite3_errmsg(db);
    return std::nullopt;
  }
  std::optional<long long> version;
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    version = sqlite3_column_int64(statement, 0);
  } else if (rc != SQLITE_BUSY) {
    error_ = std::string("PRAGMA data_version: ") + sqlite3_errmsg(db);
  }
  sqlite3_finalize(statement);
  return version;
}

// A count that every commit of another connection changes: in a rollback
// journal mode the header's file change counter, read past SQLite; in WAL
// mode SQLite's data version. Nothing while it cannot be read (a file
// shorter than its header, SQLite kept out for a moment), or on an error,
// which is kept.
std::optional<long long> SqliteHold::commit_count() {
  if (!in_wal_mode() && !followed_into_wal_) {
    if (header_says_wal()) {
      // Taken into WAL mode since the open: counted anew from here.
      const auto version = data_version();
      if (!version) return std::nullopt;
      followed_into_wal_ = true;
      // Returning the value just stored makes the count equal to the opened one, so the switch
      // itself does not pass for a commit.
      opened_count_ = *version;
      return version;
    }
    // The file change counter: four bytes, big-endian, at offset 24.
    std::ifstream file(path_, std::ios::binary);
    unsigned char bytes[4];
    if (!file.seekg(24) || !file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
      return std::nullopt;
    }
    // Bytes 0, 0, 1, 2 give 258. The top byte is widened first, since shifting it as an int could
    // overflow.
    return (static_cast<long long>(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  }
  return data_version();
}

SqliteHold::SqliteHold(const std::string& path, HeldBy kind, Take take) : path_(path), kind_(kind) {
  // The pending lock needs a writer (the front connection) and a reader (the back one).
  const int connections = kind == HeldBy::Pending ? 2 : 1;
  for (int i = 0; i < connections; ++i) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Kept before the check, because SQLite can hand back a handle even when the open fails, and
    // the destructor has to close it.
    connections_.push_back(db);
    if (rc != SQLITE_OK) {
      error_ = "open: " + std::string(sqlite3_errmsg(db));
      return;
    }
  }
  if (in_wal_mode() && !run(connections_.front(), "PRAGMA journal_mode = WAL")) return;
  if (take == Take::now) {
    this->take();
    return;
  }
  if (kind == HeldBy::Pending) {
    error_ = "the pending lock is taken at once only";
    return;
  }
  const auto count = commit_count();
  if (count) {
    opened_count_ = *count;
  } else if (error_.empty()) {
    error_ = "no commit count could be read at the open";
  }
}

bool SqliteHold::take_after_a_commit(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  if (!error_.empty()) return false;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto count = commit_count();
    if (!error_.empty()) return false;
    // Looked at before the deadline, so even a zero `limit` gets one look.
    if (count && *count != opened_count_) break;
    if (Clock::now() >= deadline) {
      error_ = "no other connection committed to the file";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The wait and the retries share one deadline, so the hold gets what is left of `limit`.
  retry_until_ = deadline;
  take();
  retry_until_.reset();
  return error_.empty();
}

void SqliteHold::take() {
  sqlite3* db = connections_.front();
  switch (kind_) {
    case HeldBy::Immediate:
    case HeldBy::WalWrite:
      run(db, "BEGIN IMMEDIATE");
      break;
    case HeldBy::Exclusive:
      run(db, "BEGIN EXCLUSIVE");
      break;
    case HeldBy::Pending: {
      // The writer's commit finds a reader and keeps its pending lock; the
      // reader then ends, so that the pending lock is all that keeps others out.
      sqlite3* reader = connections_.back();
      // BEGIN alone takes no lock, so the reader has to run a SELECT before the writer commits.
      // The writer's transaction stays open after the busy COMMIT, and the destructor's rollback
      // keeps the new table out of the file.
      if (run(reader, "BEGIN") && run(reader, kRead) && run(db, "BEGIN IMMEDIATE") &&
          run(db, "CREATE TABLE lock_holder_pending(x)") && run(db, "COMMIT", true)) {
        run(reader, "COMMIT");
      }
      break;
    }
    case HeldBy::ReadTransaction:
    case HeldBy::WalRead:
      if (run(db, "BEGIN")) run(db, kRead);
      break;
    case HeldBy::WalOpen:
      // SQLite opens the WAL on first use, so a read is needed even though no transaction is kept.
      run(db, kRead);
      break;
  }
}

SqliteHold::~SqliteHold() {
  for (sqlite3* db : connections_) {
    // Autocommit is off while a transaction is open.
    if (db != nullptr && sqlite3_get_autocommit(db) == 0) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  for (sqlite3* db : connections_) sqlite3_close_v2(db);
}

#ifdef _WIN32

LockHolder::LockHolder(const std::string& path, HeldBy kind)
    : hold_(std::make_unique<SqliteHold>(path, kind)) {
  error_ = hold_->error();
  held_ = error_.empty();
}

LockHolder::~LockHolder() = default;

#else

// `ready` carries the child's report to the parent; closing `release` tells the child to end. Each
// side closes the ends it does not use, because a read sees end of file only once every copy of
// the write end is closed.
LockHolder::LockHolder(const std::string& path, HeldBy kind) {
  int ready[2];
  int release[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(release) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  child_ = ::fork();
  if (child_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    int status = 1;
    {
      // The inner scope runs the destructor, and so the rollback, before _exit(), which would skip
      // it.
      SqliteHold hold(path, kind);
      const std::string report = hold.error().empty() ? "held" : hold.error();
      if (::write(ready[1], report.data(), report.size()) >= 0) status = 0;
      ::close(ready[1]);
      char byte = 0;
      // Nothing is written to this pipe: the read blocks until the parent closes its end or dies.
      while (::read(release[0], &byte, 1) > 0) {
      }
    }
    // No exit handlers of the test program in the child.
    ::_exit(status);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_fd_ = release[1];
  std::string report;
  char buffer[512];
  ssize_t got = 0;
  // One report may arrive in several reads; the loop ends when the child closes its end.
  while ((got = ::read(ready[0], buffer, sizeof buffer)) > 0) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ready[0]);
  held_ = report == "held";
  if (!held_) error_ = report.empty() ? "the holder ended" : report;
}

// Closes the pipe first, since the child waits for that and waitpid() would otherwise block. Once
// it returns, the child's locks are gone.
LockHolder::~LockHolder() {
  if (release_fd_ >= 0) ::close(release_fd_);
  if (child_ > 0) {
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
}

#endif

bool old_writer_unseen() {
#ifdef _WIN32
  // Wine's ntdll exports this function and the one of Windows does not.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace scorebridge::testing
