#include "db/connection.h"

#include <sqlite3.h>

#include <cstdio>
#include <utility>

#include "db/sqlite_failure.h"

namespace scorebridge::db {
namespace {

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);
constexpr int kBusyTimeoutMs = 5000;
constexpr int kLookFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

void report_to_stderr(const DatabaseError& error) {
  const std::string line = kCloseFailure + error.description() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

ReleaseReport release_report = report_to_stderr;

}  // namespace

void set_release_report(ReleaseReport report) {
  release_report = report ? report : report_to_stderr;
}

Result<Connection> Connection::open(std::string path) {
  return open_with(std::move(path), kOpenFlags, kBusyTimeoutMs);
}

Result<Connection> Connection::open_to_look(std::string uri) {
  SB_TRY_ASSIGN(Connection connection, open_with(std::move(uri), kLookFlags, 0));
  SB_TRY(connection.skip_checkpoint_on_close());
  return connection;
}

Result<Connection> Connection::open_with(std::string path, int flags, int busy_timeout_ms) {
  // SQLite would read such a path only up to its NUL and open another file.
  if (path.find('\0') != std::string::npos) {
    return tl::make_unexpected(
        DatabaseError(SqliteFailure{SQLITE_CANTOPEN, "unable to open database file: " + path}));
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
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

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    release();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { release(); }

Result<void> Connection::close() {
  if (db_ == nullptr) return {};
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
