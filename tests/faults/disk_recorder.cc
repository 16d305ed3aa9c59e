#include "faults/disk_recorder.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace scorebridge::testing {
namespace {

// The one recorder that lives, for the file methods and the commit trace.
DiskRecorder* active = nullptr;

struct RecordedFile {
  ShimFile shim;
  DiskRecorder* owner;
  // SQLite keeps a file's name alive until the file is closed; none for a
  // temporary file, which no disk keeps across a power cut anyway.
  const char* path;
};

RecordedFile* as_recorded(sqlite3_file* file) { return reinterpret_cast<RecordedFile*>(file); }
sqlite3_file* real_of(sqlite3_file* file) { return as_recorded(file)->shim.real; }
DiskRecorder* owner_of(sqlite3_vfs* vfs) { return static_cast<DiskRecorder*>(VfsShim::of(vfs)); }
sqlite3_vfs* real_of(sqlite3_vfs* vfs) { return owner_of(vfs)->real(); }

void record(sqlite3_file* file, DiskOp op) {
  RecordedFile* ours = as_recorded(file);
  if (ours->path == nullptr) return;
  op.path = ours->path;
  ours->owner->record(std::move(op));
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

// No memory-mapped pages: every byte read comes through xRead, as the
// pass-through methods have it.
const sqlite3_io_methods kFileMethods = [] {
  sqlite3_io_methods methods = pass_through_file_methods();
  methods.xWrite = file_write;
  methods.xTruncate = file_truncate;
  methods.xSync = file_sync;
  return methods;
}();

bool exists(sqlite3_vfs* vfs, const char* name) {
  int out = 0;
  return vfs->xAccess(vfs, name, SQLITE_ACCESS_EXISTS, &out) == SQLITE_OK && out != 0;
}

int vfs_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* ours = as_recorded(file);
  ours->owner = owner_of(vfs);
  ours->path = name;
  const bool existed = name != nullptr && exists(real_of(vfs), name);
  const int rc = ours->owner->open_real(name, &ours->shim, flags, out_flags, &kFileMethods);
  if (ours->shim.base.pMethods == nullptr) return rc;
  if (rc == SQLITE_OK && name != nullptr) ours->owner->opened(name, ours->shim.real, existed);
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

bool is_commit(const char* sql) {
  const char* word = "commit";
  for (std::size_t at = 0; word[at] != '\0'; ++at) {
    if (std::tolower(static_cast<unsigned char>(sql[at])) != word[at]) return false;
  }
  return true;
}

// The row of an insert made inside a write transaction, until that transaction ends.
struct PendingInsert {
  sqlite3* db = nullptr;
  std::string table;
  sqlite3_int64 rowid = 0;
};
std::optional<PendingInsert> pending;

// A statement has finished: an insert that changed a row with no transaction
// left open has committed it, and so has the COMMIT that ends the transaction
// an insert was made in (the recorded runs meet no failing statement, so a
// COMMIT that ends its transaction has succeeded). A transaction that ends
// otherwise has rolled it back.
int on_statement_end(unsigned type, void*, void* statement, void*) {
  if (type != SQLITE_TRACE_PROFILE || active == nullptr) return 0;
  auto* stmt = static_cast<sqlite3_stmt*>(statement);
  sqlite3* db = sqlite3_db_handle(stmt);
  const std::string table = inserted_table(sqlite3_sql(stmt));
  if (!sqlite3_get_autocommit(db)) {
    if (!table.empty() && sqlite3_changes(db) != 0) {
      pending = PendingInsert{db, table, sqlite3_last_insert_rowid(db)};
    }
    return 0;
  }
  if (pending && pending->db == db) {
    if (is_commit(sqlite3_sql(stmt))) active->committed(pending->table, pending->rowid);
    pending.reset();
    return 0;
  }
  if (table.empty() || sqlite3_changes(db) == 0) return 0;
  active->committed(table, sqlite3_last_insert_rowid(db));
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
    : VfsShim("scorebridge-recorder", static_cast<int>(sizeof(RecordedFile))),
      console_(console),
      syncs_(syncs) {
  if (active != nullptr) std::abort();
  vfs_.xOpen = vfs_open;
  vfs_.xDelete = vfs_delete;
  install();
  if (sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(watch_commits)) != SQLITE_OK) {
    std::abort();
  }
  active = this;
}

DiskRecorder::~DiskRecorder() {
  active = nullptr;
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(watch_commits));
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
