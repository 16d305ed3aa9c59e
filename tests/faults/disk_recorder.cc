#include "faults/disk_recorder.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace scorebridge::testing {
namespace {

// The one recorder that lives, for the file methods and the commit trace.
DiskRecorder* active = nullptr;

// Our file: the wrapped layer's file follows it in the same allocation.
struct RecordedFile {
  sqlite3_file base;
  DiskRecorder* owner;
  // SQLite keeps a file's name alive until the file is closed; none for a
  // temporary file, which no disk keeps across a power cut anyway.
  const char* path;
  sqlite3_file* real;
};

RecordedFile* as_recorded(sqlite3_file* file) { return reinterpret_cast<RecordedFile*>(file); }
sqlite3_file* real_of(sqlite3_file* file) { return as_recorded(file)->real; }
DiskRecorder* owner_of(sqlite3_vfs* vfs) { return static_cast<DiskRecorder*>(vfs->pAppData); }
sqlite3_vfs* real_of(sqlite3_vfs* vfs) { return owner_of(vfs)->real(); }

void record(sqlite3_file* file, DiskOp op) {
  RecordedFile* ours = as_recorded(file);
  if (ours->path == nullptr) return;
  op.path = ours->path;
  ours->owner->record(std::move(op));
}

int file_close(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return real_of(file)->pMethods->xRead(real_of(file), buffer, amount, offset);
}

int file_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  DiskOp op;
  op.kind = DiskOp::Kind::Write;
  op.offset = offset;
  op.bytes.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(amount));
  record(file, std::move(op));
  return real_of(file)->pMethods->xWrite(real_of(file), buffer, amount, offset);
}

int file_truncate(sqlite3_file* file, sqlite3_int64 size) {
  DiskOp op;
  op.kind = DiskOp::Kind::Truncate;
  op.offset = size;
  record(file, std::move(op));
  return real_of(file)->pMethods->xTruncate(real_of(file), size);
}

int file_sync(sqlite3_file* file, int flags) {
  DiskOp op;
  op.kind = DiskOp::Kind::Sync;
  record(file, std::move(op));
  if (!as_recorded(file)->owner->real_syncs()) return SQLITE_OK;
  return real_of(file)->pMethods->xSync(real_of(file), flags);
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
  return real_of(file)->pMethods->xFileSize(real_of(file), size);
}

int file_lock(sqlite3_file* file, int level) {
  return real_of(file)->pMethods->xLock(real_of(file), level);
}

int file_unlock(sqlite3_file* file, int level) {
  return real_of(file)->pMethods->xUnlock(real_of(file), level);
}

int file_check_reserved_lock(sqlite3_file* file, int* out) {
  return real_of(file)->pMethods->xCheckReservedLock(real_of(file), out);
}

int file_control(sqlite3_file* file, int op, void* arg) {
  return real_of(file)->pMethods->xFileControl(real_of(file), op, arg);
}

int file_sector_size(sqlite3_file* file) {
  return real_of(file)->pMethods->xSectorSize(real_of(file));
}

int file_device_characteristics(sqlite3_file* file) {
  return real_of(file)->pMethods->xDeviceCharacteristics(real_of(file));
}

int file_shm_map(sqlite3_file* file, int page, int page_size, int extend, void volatile** out) {
  return real_of(file)->pMethods->xShmMap(real_of(file), page, page_size, extend, out);
}

int file_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  return real_of(file)->pMethods->xShmLock(real_of(file), offset, n, flags);
}

void file_shm_barrier(sqlite3_file* file) { real_of(file)->pMethods->xShmBarrier(real_of(file)); }

int file_shm_unmap(sqlite3_file* file, int delete_flag) {
  return real_of(file)->pMethods->xShmUnmap(real_of(file), delete_flag);
}

int file_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  // No memory-mapped pages: every byte read comes through xRead.
  (void)file, (void)offset, (void)amount;
  *out = nullptr;
  return SQLITE_OK;
}

int file_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  (void)file, (void)offset, (void)page;
  return SQLITE_OK;
}

const sqlite3_io_methods kFileMethods = {
    3,
    file_close,
    file_read,
    file_write,
    file_truncate,
    file_sync,
    file_size,
    file_lock,
    file_unlock,
    file_check_reserved_lock,
    file_control,
    file_sector_size,
    file_device_characteristics,
    file_shm_map,
    file_shm_lock,
    file_shm_barrier,
    file_shm_unmap,
    file_fetch,
    file_unfetch,
};

bool exists(sqlite3_vfs* vfs, const char* name) {
  int out = 0;
  return vfs->xAccess(vfs, name, SQLITE_ACCESS_EXISTS, &out) == SQLITE_OK && out != 0;
}

int vfs_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* ours = as_recorded(file);
  ours->base.pMethods = nullptr;
  ours->owner = owner_of(vfs);
  ours->path = name;
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  std::memset(ours->real, 0, static_cast<std::size_t>(real_of(vfs)->szOsFile));
  const bool existed = name != nullptr && exists(real_of(vfs), name);
  const int rc = real_of(vfs)->xOpen(real_of(vfs), name, ours->real, flags, out_flags);
  if (ours->real->pMethods == nullptr) return rc;
  // The wrapped layer may hand back an open file along with an error; it still gets closed.
  ours->base.pMethods = &kFileMethods;
  if (rc == SQLITE_OK && name != nullptr) ours->owner->opened(name, ours->real, existed);
  return rc;
}

int vfs_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  DiskOp op;
  op.kind = DiskOp::Kind::Delete;
  op.path = name;
  op.sync_directory = sync_dir != 0;
  owner_of(vfs)->record(std::move(op));
  return real_of(vfs)->xDelete(real_of(vfs), name, sync_dir);
}

int vfs_access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return real_of(vfs)->xAccess(real_of(vfs), name, flags, out);
}

int vfs_full_pathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return real_of(vfs)->xFullPathname(real_of(vfs), name, size, out);
}

void* vfs_dl_open(sqlite3_vfs* vfs, const char* name) {
  return real_of(vfs)->xDlOpen(real_of(vfs), name);
}

void vfs_dl_error(sqlite3_vfs* vfs, int size, char* out) {
  real_of(vfs)->xDlError(real_of(vfs), size, out);
}

void (*vfs_dl_sym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return real_of(vfs)->xDlSym(real_of(vfs), handle, symbol);
}

void vfs_dl_close(sqlite3_vfs* vfs, void* handle) { real_of(vfs)->xDlClose(real_of(vfs), handle); }

int vfs_randomness(sqlite3_vfs* vfs, int size, char* out) {
  return real_of(vfs)->xRandomness(real_of(vfs), size, out);
}

int vfs_sleep(sqlite3_vfs* vfs, int us) { return real_of(vfs)->xSleep(real_of(vfs), us); }

int vfs_current_time(sqlite3_vfs* vfs, double* out) {
  return real_of(vfs)->xCurrentTime(real_of(vfs), out);
}

int vfs_get_last_error(sqlite3_vfs* vfs, int size, char* out) {
  return real_of(vfs)->xGetLastError(real_of(vfs), size, out);
}

int vfs_current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return real_of(vfs)->xCurrentTimeInt64(real_of(vfs), out);
}

// The table named by an insert's text ("INSERT INTO Scores(..." gives
// "scores"), or nothing for any other statement.
std::string inserted_table(const char* sql) {
  const char* prefix = "insert into ";
  std::size_t at = 0;
  for (; prefix[at] != '\0'; ++at) {
    if (sql[at] == '\0' || std::tolower(static_cast<unsigned char>(sql[at])) != prefix[at]) {
      return {};
    }
  }
  std::string table;
  for (; std::isalnum(static_cast<unsigned char>(sql[at])) || sql[at] == '_'; ++at) {
    table += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[at])));
  }
  return table;
}

// A statement has finished: an insert that changed a row with no transaction
// left open has committed it.
int on_statement_end(unsigned type, void*, void* statement, void*) {
  if (type != SQLITE_TRACE_PROFILE || active == nullptr) return 0;
  auto* stmt = static_cast<sqlite3_stmt*>(statement);
  sqlite3* db = sqlite3_db_handle(stmt);
  if (!sqlite3_get_autocommit(db) || sqlite3_changes(db) == 0) return 0;
  const std::string table = inserted_table(sqlite3_sql(stmt));
  if (!table.empty()) active->committed(table, sqlite3_last_insert_rowid(db));
  return 0;
}

int watch_commits(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, on_statement_end, nullptr);
  return SQLITE_OK;
}

std::string file_content(sqlite3_file* real) {
  sqlite3_int64 size = 0;
  if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) std::abort();
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0 &&
      real->pMethods->xRead(real, bytes.data(), static_cast<int>(size), 0) != SQLITE_OK) {
    std::abort();
  }
  return bytes;
}

}  // namespace

DiskRecorder::DiskRecorder(const std::string* console, Syncs syncs)
    : console_(console), syncs_(syncs), real_(sqlite3_vfs_find(nullptr)) {
  if (real_ == nullptr || active != nullptr) std::abort();
  vfs_.iVersion = 2;
  vfs_.szOsFile = static_cast<int>(sizeof(RecordedFile)) + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  vfs_.zName = "scorebridge-recorder";
  vfs_.pAppData = this;
  vfs_.xOpen = vfs_open;
  vfs_.xDelete = vfs_delete;
  vfs_.xAccess = vfs_access;
  vfs_.xFullPathname = vfs_full_pathname;
  vfs_.xDlOpen = vfs_dl_open;
  vfs_.xDlError = vfs_dl_error;
  vfs_.xDlSym = vfs_dl_sym;
  vfs_.xDlClose = vfs_dl_close;
  vfs_.xRandomness = vfs_randomness;
  vfs_.xSleep = vfs_sleep;
  vfs_.xCurrentTime = vfs_current_time;
  vfs_.xGetLastError = vfs_get_last_error;
  vfs_.xCurrentTimeInt64 = vfs_current_time_int64;
  if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) std::abort();
  if (sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(watch_commits)) != SQLITE_OK) {
    std::abort();
  }
  active = this;
}

DiskRecorder::~DiskRecorder() {
  active = nullptr;
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(watch_commits));
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(real_, 1);
}

void DiskRecorder::opened(const std::string& path, sqlite3_file* real, bool existed) {
  if (recording_.initial.count(path) == 0) {
    recording_.initial[path] =
        existed ? std::optional<std::string>(file_content(real)) : std::nullopt;
  }
  if (!existed) {
    DiskOp op;
    op.kind = DiskOp::Kind::Create;
    op.path = path;
    record(std::move(op));
  }
}

void DiskRecorder::record(DiskOp op) {
  op.console_position = console_ ? console_->size() : 0;
  recording_.ops.push_back(std::move(op));
}

void DiskRecorder::committed(const std::string& table, sqlite3_int64 rowid) {
  recording_.commits.push_back(Commit{recording_.ops.size(), table, rowid});
}

}  // namespace scorebridge::testing
