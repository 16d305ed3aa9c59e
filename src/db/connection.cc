#include "db/connection.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "db/look_only_vfs.h"
#include "db/presized_wal_vfs.h"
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

// Beside a file that a run has in WAL mode, for the next run to put it back
// should this one not end.
constexpr const char* kRunMarkSuffix = "-scorebridge";
constexpr char kRunMarkText[] = "scorebridge: this database is in WAL mode for a run\n";

// In WAL mode: the -wal synced at each commit.
constexpr const char* kOneSyncACommit = "PRAGMA synchronous = FULL";
// In a rollback journal mode: the folder also synced after a journal is deleted.
constexpr const char* kFolderSyncedAfterDeletion = "PRAGMA synchronous = EXTRA";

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

bool is_busy(const DatabaseError& error) {
  const auto* failure = std::get_if<SqliteFailure>(&error.kind());
  return failure != nullptr && (failure->extended_code & 0xFF) == SQLITE_BUSY;
}

Result<void> set(sqlite3* db, const std::string& sql) {
  SB_TRY(run_pragma(db, sql));
  return {};
}

}  // namespace

Result<Connection> Connection::open(std::string path) {
  return open_with(std::move(path), kOpenFlags, kBusyTimeoutMs, presized_wal_vfs());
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

// Each score's commit must be on the disk when it returns, and cost as few
// syncs as that takes, for a player's file may lie on a disk or a stick where
// a sync lasts milliseconds.
//
// In WAL mode with FULL, a commit appends its pages to the -wal and syncs it
// once; the -wal's folder is synced at its first sync, and a checkpoint now
// and then syncs the log and the file (two more syncs every few hundred
// commits). A second process still reads the rows as they are added, through
// the -shm. WAL mode is a mark in the file, so it is taken for the run alone:
// closing puts the file back in the rollback journal mode, which folds the
// -wal into it and deletes the -wal and the -shm. A mark beside the file
// (`-scorebridge`) tells a file that a run has in WAL mode from one that the
// game keeps so, for the next run to put back what a run that did not end
// left, whoever opened the file in between.
//
// Where WAL cannot work (no shared memory beside the file, another program
// holding the file, a folder that takes no new file), the rollback journal
// stays, as the game has it. Its default commits by deleting the journal, and
// a file system may bring a deleted file back after a power cut until the
// folder is synced: the journal would then roll the commit back. EXTRA syncs
// the folder after each such deletion; a kept journal (PERSIST) commits by
// zeroing its header and syncing it instead, which is cheaper than creating,
// filling and deleting a file for every commit (five syncs a commit in all).
Result<void> Connection::make_commits_durable() {
  if (db_ == nullptr) return {};
  SB_TRY(run_pragma(db_, "PRAGMA cache_size = " + std::to_string(-kCacheKiB)));
  // Asked first: setting a rollback mode on a file in WAL mode would take the file out of it.
  SB_TRY_ASSIGN(const std::string mode, run_pragma(db_, kJournalMode));
  if (mode == "wal") {
    // With the run's mark beside it, a run that did not end (killed, its drive
    // gone) left the file in its WAL mode, and this run puts it back, whoever
    // opened the file since. Without, the game keeps the file in WAL mode.
    if (run_mark_exists()) journal_ = RunJournal::Wal;
    return set(db_, kOneSyncACommit);
  }
  // Also for the switch to WAL mode, whose mark is written through a journal.
  SB_TRY(set(db_, kFolderSyncedAfterDeletion));
  // The choice waits for the first write: a run that adds nothing leaves
  // every byte of the file as it was.
  if (mode == "delete") journal_ = RunJournal::Undecided;
  return {};
}

Result<void> Connection::journal_for_writing() {
  if (journal_ == RunJournal::Wal) return still_where_it_was();
  if (journal_ != RunJournal::Undecided) return {};
  // A lock held longer than the wait fails this write, as it would have
  // failed the write itself, and the next write tries again.
  SB_TRY_ASSIGN(const bool taken, take_wal_for_the_run());
  journal_ = RunJournal::AsFound;
  if (taken) {
    journal_ = RunJournal::Wal;
    return set(db_, kOneSyncACommit);
  }
  remove_run_mark();
  // Also what takes a file back out of WAL mode should the switch have got
  // that far before it failed.
  SB_TRY_ASSIGN(const std::string kept, run_pragma(db_, "PRAGMA journal_mode = PERSIST"));
  if (kept == "persist") journal_ = RunJournal::Kept;
  return {};
}

// A rollback journal's transaction opens its journal by the file's name and
// first makes sure that the name still leads to the file, or fails as SQLite
// does here; a WAL-mode transaction opens nothing, so the same look is taken
// before each write: a file moved, deleted or on a drive that was detached
// under the run is not written to as if nothing had happened.
Result<void> Connection::still_where_it_was() const {
  int moved = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
    return tl::make_unexpected(DatabaseError(
        SqliteFailure{SQLITE_READONLY_DBMOVED, sqlite3_errstr(SQLITE_READONLY_DBMOVED)}));
  }
  return {};
}

sqlite3_vfs* Connection::file_layer() const {
  sqlite3_vfs* vfs = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK)
    return nullptr;
  return vfs;
}

std::string Connection::run_mark() const {
  const char* name = sqlite3_db_filename(db_, "main");
  return name == nullptr || *name == '\0' ? std::string() : name + std::string(kRunMarkSuffix);
}

bool Connection::run_mark_exists() const {
  sqlite3_vfs* vfs = file_layer();
  const std::string mark = run_mark();
  int exists = 0;
  return vfs != nullptr && !mark.empty() &&
         vfs->xAccess(vfs, mark.c_str(), SQLITE_ACCESS_EXISTS, &exists) == SQLITE_OK && exists != 0;
}

// Made through the connection's own file layer, as a journal is made: with
// the file's owner and permissions, and synced with its folder before WAL
// mode is written in the file's header, so that no power cut leaves the file
// in WAL mode without the mark beside it.
bool Connection::make_run_mark() const {
  sqlite3_vfs* vfs = file_layer();
  const std::string mark = run_mark();
  if (vfs == nullptr || mark.empty()) return false;
  std::vector<char> space(static_cast<std::size_t>(vfs->szOsFile));
  auto* file = reinterpret_cast<sqlite3_file*>(space.data());
  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_JOURNAL;
  int rc = vfs->xOpen(vfs, mark.c_str(), file, kFlags, nullptr);
  if (file->pMethods == nullptr) return false;
  // Not empty: SQLite's layers take an empty file for none.
  if (rc == SQLITE_OK) {
    rc = file->pMethods->xWrite(file, kRunMarkText, static_cast<int>(sizeof kRunMarkText - 1), 0);
  }
  if (rc == SQLITE_OK) rc = file->pMethods->xSync(file, SQLITE_SYNC_FULL);
  const int closed = file->pMethods->xClose(file);
  return rc == SQLITE_OK && closed == SQLITE_OK;
}

void Connection::remove_run_mark() const {
  sqlite3_vfs* vfs = file_layer();
  const std::string mark = run_mark();
  if (vfs != nullptr && !mark.empty() && run_mark_exists()) {
    (void)vfs->xDelete(vfs, mark.c_str(), 1);
  }
}

// The -shm is made and mapped first, as WAL mode will make and map it, under
// the file's exclusive lock, which no other connection holds a share of, so
// that deleting it again takes it from nobody. Only then is WAL mode written
// in the file's header: a file in WAL mode that its readers cannot map would
// stay unreadable. The lock waits as long as any lock; held longer, it fails
// the write that meets it, and the next write tries again.
Result<bool> Connection::take_wal_for_the_run() {
  const bool had_mark = run_mark_exists();
  if (!make_run_mark()) return false;
  auto locked = run_pragma(db_, "BEGIN EXCLUSIVE");
  if (!locked) {
    if (!had_mark) remove_run_mark();
    if (is_busy(locked.error())) return tl::make_unexpected(std::move(locked).error());
    return false;
  }
  // Read again under the lock: another run may have taken the file into WAL
  // mode since, which then serves this one too, and whose -shm is not to be
  // touched.
  const auto mode = run_pragma(db_, kJournalMode);
  const bool mapped = mode && *mode == "delete" && shared_memory_maps();
  if (!run_pragma(db_, "COMMIT")) {
    (void)run_pragma(db_, "ROLLBACK");
    return false;
  }
  if (mode && *mode == "wal") return true;
  if (!mapped) return false;
  const auto switched = run_pragma(db_, "PRAGMA journal_mode = WAL");
  // The first read opens the -wal and maps the -shm.
  return switched && *switched == "wal" && run_pragma(db_, "PRAGMA schema_version");
}

bool Connection::shared_memory_maps() {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2 ||
      file->pMethods->xShmMap == nullptr || file->pMethods->xShmUnmap == nullptr) {
    return false;
  }
  // SQLite's first region of a wal-index, in its size.
  constexpr int kRegionBytes = 32768;
  volatile void* region = nullptr;
  const int rc = file->pMethods->xShmMap(file, 0, kRegionBytes, 1, &region);
  const int unmapped = file->pMethods->xShmUnmap(file, 1);
  return rc == SQLITE_OK && region != nullptr && unmapped == SQLITE_OK;
}

// Back to the game's journal mode: a kept journal is deleted, a run's -wal
// folded into the file and deleted with its -shm, the file's header says
// rollback journal again, and then the run's mark goes; the folder is synced
// after each deletion but the -wal's, which holds nothing the file lacks by then. Should
// this fail (another connection holds the file in WAL mode), the file stays
// whole in WAL mode, which every reader of it sees as it is, and the next run
// puts it back. A journal that stays behind has a zeroed header, which SQLite
// never plays back.
void Connection::put_journal_back() noexcept {
  const RunJournal journal = std::exchange(journal_, RunJournal::AsFound);
  if (journal == RunJournal::AsFound || journal == RunJournal::Undecided) return;
  const auto mode = run_pragma(db_, kJournalMode);
  if (!mode || *mode != (journal == RunJournal::Wal ? "wal" : "persist")) return;
  (void)set(db_, kFolderSyncedAfterDeletion);
  const auto back = run_pragma(db_, "PRAGMA journal_mode = DELETE");
  if (journal == RunJournal::Wal && back && *back == "delete") remove_run_mark();
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      journal_(std::exchange(other.journal_, RunJournal::AsFound)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    release();
    db_ = std::exchange(other.db_, nullptr);
    journal_ = std::exchange(other.journal_, RunJournal::AsFound);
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

// No one is left to hear of a close that fails here: whoever must know closes
// the connection itself first. The handle must not outlive us: SQLite closes
// it once its last statement is gone.
void Connection::release() noexcept {
  if (close()) return;
  sqlite3_close_v2(std::exchange(db_, nullptr));
}

}  // namespace scorebridge::db
