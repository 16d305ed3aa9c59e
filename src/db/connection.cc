#include "db/connection.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <utility>

#include "db/look_only_vfs.h"
#include "db/sqlite_failure.h"

namespace scorebridge::db {
namespace {

// Never with create: a file that is gone since it was picked must not come
// back empty.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8042);
constexpr int kBusyTimeoutMs = 5000;
constexpr int kLookFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
// In KiB, as a negative cache_size counts: 64 MiB.
constexpr int kCacheKiB = 64 * 1024;

// The journal mode in use, asked before it is changed and before it is put back.
constexpr const char* kJournalMode = "PRAGMA journal_mode";

// The text that a pragma yields in its first row, or the empty text when it yields none.
Result<std::string> run_pragma(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  if (rc != SQLITE_OK) return tl::make_unexpected(sqlite_failure(db, rc));
  std::string text;
  rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    const auto* bytes = sqlite3_column_text(statement, 0);
    if (bytes != nullptr) text = reinterpret_cast<const char*>(bytes);
    rc = sqlite3_step(statement);
  }
  if (rc != SQLITE_DONE) {
    DatabaseError error = sqlite_failure(db, rc);
    sqlite3_finalize(statement);
    return tl::make_unexpected(std::move(error));
  }
  sqlite3_finalize(statement);
  return text;
}

void report_to_stderr(const DatabaseError& error) {
  const std::string line = kCloseFailure + error.description() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

ReleaseReport release_report = report_to_stderr;

}  // namespace

DatabaseError cannot_open(const std::string& path, const std::string& why) {
  return DatabaseError(
      SqliteFailure{SQLITE_CANTOPEN, "unable to open database file: " + path + ": " + why});
}

void set_release_report(ReleaseReport report) {
  release_report = report ? report : report_to_stderr;
}

Result<Connection> Connection::open(std::string path) {
  return open_with(std::move(path), kOpenFlags, kBusyTimeoutMs);
}

Result<Connection> Connection::open_to_look(std::string uri) {
  return open_read_only(std::move(uri), look_only_vfs(), 0);
}

Result<Connection> Connection::open_to_read(std::string uri) {
  return open_read_only(std::move(uri), look_only_vfs_with_shared_lock(), kBusyTimeoutMs);
}

Result<Connection> Connection::open_read_only(std::string uri, const char* vfs,
                                              int busy_timeout_ms) {
  if (vfs == nullptr) {
    return tl::make_unexpected(
        DatabaseError(SqliteFailure{SQLITE_CANTOPEN, "no look-only file layer"}));
  }
  SB_TRY_ASSIGN(Connection connection, open_with(std::move(uri), kLookFlags, busy_timeout_ms, vfs));
  SB_TRY(connection.skip_checkpoint_on_close());
  // Sorts and automatic indexes would otherwise go to files in the temporary
  // folder, which the look-only layer does not open.
  SB_TRY(run_pragma(connection.db_, "PRAGMA temp_store = MEMORY"));
  SB_TRY(run_pragma(connection.db_, "PRAGMA query_only = ON"));
  return connection;
}

Result<Connection> Connection::open_with(std::string path, int flags, int busy_timeout_ms,
                                         const char* vfs) {
  // SQLite would read such a path only up to its NUL and open another file.
  if (path.find('\0') != std::string::npos) {
    return tl::make_unexpected(
        DatabaseError(SqliteFailure{SQLITE_CANTOPEN, "unable to open database file: " + path}));
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
  if (rc != SQLITE_OK) {
    if (db == nullptr) {
      return tl::make_unexpected(DatabaseError(SqliteFailure{rc, std::move(path)}));
    }
    DatabaseError error = sqlite_failure(db, rc);
    auto& failure = std::get<SqliteFailure>(error.kind());
    SqliteFailure detailed = failure;
    if ((rc & 0xFF) == SQLITE_CANTOPEN) detailed.message += ": " + path;
    sqlite3_close(db);
    return tl::make_unexpected(DatabaseError(std::move(detailed)));
  }
  const int timeout_rc = sqlite3_busy_timeout(db, busy_timeout_ms);
  if (timeout_rc != SQLITE_OK) {
    DatabaseError error = sqlite_failure(db, timeout_rc);
    sqlite3_close(db);
    return tl::make_unexpected(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Result<void> Connection::skip_checkpoint_on_close() {
  if (db_ == nullptr) return {};
  const int rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (rc != SQLITE_OK) return tl::make_unexpected(sqlite_failure(db_, rc));
  return {};
}

// SQLite commits a transaction in its default journal mode by deleting the
// journal, and a file system may bring a deleted file back after a power cut
// until the folder is synced: the journal would then roll the commit back.
// EXTRA syncs the folder after each such deletion. A kept journal (PERSIST)
// commits by zeroing its header and syncing it instead, which is cheaper than
// creating, filling and deleting a file for every commit, and its creation is
// made durable by the folder sync that SQLite does at a new journal's first
// sync. The rollback journal modes are settings of the connection, not of
// the file; a file in WAL mode is left in it, where every commit syncs the log.
Result<void> Connection::make_commits_durable() {
  if (db_ == nullptr) return {};
  SB_TRY(run_pragma(db_, "PRAGMA synchronous = EXTRA"));
  SB_TRY(run_pragma(db_, "PRAGMA cache_size = " + std::to_string(-kCacheKiB)));
  // Asked first: setting a rollback mode on a file in WAL mode would take the file out of it.
  SB_TRY_ASSIGN(const std::string mode, run_pragma(db_, kJournalMode));
  if (mode != "delete") return {};
  SB_TRY_ASSIGN(const std::string kept, run_pragma(db_, "PRAGMA journal_mode = PERSIST"));
  journal_kept_ = kept == "persist";
  return {};
}

// Back to the game's journal mode, which deletes the kept journal: no file is
// left beside the database. A file found in WAL mode by the run reports that
// mode here and is left in it. Should this fail, the journal that stays
// behind has a zeroed header, which SQLite never plays back.
void Connection::put_journal_back() noexcept {
  if (!std::exchange(journal_kept_, false)) return;
  const auto mode = run_pragma(db_, kJournalMode);
  if (mode && *mode == "persist") (void)run_pragma(db_, "PRAGMA journal_mode = DELETE");
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      journal_kept_(std::exchange(other.journal_kept_, false)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    release();
    db_ = std::exchange(other.db_, nullptr);
    journal_kept_ = std::exchange(other.journal_kept_, false);
  }
  return *this;
}

Connection::~Connection() { release(); }

void Connection::stop_waiting_for_locks() {
  if (db_ != nullptr) sqlite3_busy_timeout(db_, 0);
}

Result<void> Connection::close() {
  if (db_ == nullptr) return {};
  put_journal_back();
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) return tl::make_unexpected(sqlite_failure(db_, rc));
  db_ = nullptr;
  return {};
}

void Connection::release() noexcept {
  auto closed = close();
  if (closed) return;
  release_report(closed.error());
  // The handle must not outlive us: let SQLite close it once its last statement is gone.
  sqlite3_close_v2(std::exchange(db_, nullptr));
}

}  // namespace scorebridge::db
