#include "db/look_only_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "db/file_layer_pass_through.h"
#include "db/look_deadline.h"
#include "platform/file_identity.h"

namespace scorebridge::db {
namespace {

constexpr char kName[] = "scorebridge-look-only";
constexpr char kSharedLockName[] = "scorebridge-look-only-shared-lock";

// Each file is this struct, followed in the same allocation by the wrapped
// layer's file, as for every layer over another. SQLite hands it over zeroed
// only in part, so xOpen sets every field.
struct LookFile {
  sqlite3_file base;
  // The wrapped layer's file; nullptr for a WAL journal that does not exist.
  sqlite3_file* real;
  // The WAL index: regions of our own memory, zeroed when first mapped.
  void** regions;
  int region_count;
};

// The wrapped file follows at an offset that keeps it aligned.
constexpr int kOwnSize = static_cast<int>((sizeof(LookFile) + 15) / 16 * 16);

LookFile* look(sqlite3_file* file) { return reinterpret_cast<LookFile*>(file); }
const sqlite3_io_methods& passed_on() { return pass_through_file_methods(); }

void free_index(LookFile* file) {
  for (int i = 0; i < file->region_count; ++i) sqlite3_free(file->regions[i]);
  sqlite3_free(static_cast<void*>(file->regions));
  file->regions = nullptr;
  file->region_count = 0;
}

int file_close(sqlite3_file* file) {
  free_index(look(file));
  return passed_on().xClose(file);
}

// Past a check's time limit nothing more is read: SQLite rebuilding the index
// of a huge -wal reads it whole before any statement can be interrupted.
int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (LookDeadline::passed()) return SQLITE_IOERR_READ;
  return passed_on().xRead(file, buffer, amount, offset);
}

int refuse_write(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int refuse_truncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int refuse_sync(sqlite3_file*, int) { return SQLITE_READONLY; }

// No lock is taken or waited for: the file is read as it lies.
int take_no_lock(sqlite3_file*, int) { return SQLITE_OK; }

// The system layer's shared lock, which keeps a writer in a rollback journal
// mode from changing pages while they are read, and makes a reader wait while
// such a writer commits. A file that takes no lock at all (a share without
// locks) is read as it lies. Nothing above the shared lock is ever granted.
int take_shared_lock(sqlite3_file* file, int level) {
  if (level > SQLITE_LOCK_SHARED) return SQLITE_READONLY;
  const int rc = passed_on().xLock(file, level);
  return rc == SQLITE_IOERR_LOCK ? SQLITE_OK : rc;
}

// The controls that would change the file, get it ready for a change, or map
// it into memory.
bool is_refused_control(int op) {
  switch (op) {
    case SQLITE_FCNTL_SIZE_HINT:
    case SQLITE_FCNTL_CHUNK_SIZE:
    case SQLITE_FCNTL_SYNC:
    case SQLITE_FCNTL_COMMIT_PHASETWO:
    case SQLITE_FCNTL_BEGIN_ATOMIC_WRITE:
    case SQLITE_FCNTL_COMMIT_ATOMIC_WRITE:
    case SQLITE_FCNTL_ROLLBACK_ATOMIC_WRITE:
    case SQLITE_FCNTL_MMAP_SIZE:
      return true;
    default:
      return false;
  }
}

int file_control(sqlite3_file* file, int op, void* arg) {
  if (is_refused_control(op)) return SQLITE_NOTFOUND;
  return passed_on().xFileControl(file, op, arg);
}

// The WAL index in our own memory: SQLite finds it empty on the first read and
// rebuilds it from the -wal, as it does after every program has closed the file.
int index_map(sqlite3_file* file, int region, int region_size, int extend, void volatile** out) {
  LookFile* own = look(file);
  *out = nullptr;
  if (region >= own->region_count) {
    if (extend == 0) return SQLITE_OK;
    void* grown = sqlite3_realloc64(static_cast<void*>(own->regions),
                                    sizeof(void*) * static_cast<sqlite3_uint64>(region + 1));
    if (grown == nullptr) return SQLITE_NOMEM;
    own->regions = static_cast<void**>(grown);
    while (own->region_count <= region) {
      void* memory = sqlite3_malloc(region_size);
      if (memory == nullptr) return SQLITE_NOMEM;
      std::memset(memory, 0, static_cast<std::size_t>(region_size));
      own->regions[own->region_count++] = memory;
    }
  }
  *out = own->regions[region];
  return SQLITE_OK;
}

// One connection uses the index, on one thread: every lock is granted.
int index_lock(sqlite3_file*, int, int, int) { return SQLITE_OK; }

void index_barrier(sqlite3_file*) { std::atomic_thread_fence(std::memory_order_seq_cst); }

int index_unmap(sqlite3_file* file, int) {
  free_index(look(file));
  return SQLITE_OK;
}

// Reads and the file's own answers are passed on; nothing that would change
// the file is. Every byte is read through xRead, never from a mapping of the
// file.
const sqlite3_io_methods kFileMethods = [] {
  sqlite3_io_methods methods = passed_on();
  methods.xClose = file_close;
  methods.xRead = file_read;
  methods.xWrite = refuse_write;
  methods.xTruncate = refuse_truncate;
  methods.xSync = refuse_sync;
  methods.xLock = take_no_lock;
  methods.xUnlock = take_no_lock;
  methods.xFileControl = file_control;
  methods.xShmMap = index_map;
  methods.xShmLock = index_lock;
  methods.xShmBarrier = index_barrier;
  methods.xShmUnmap = index_unmap;
  return methods;
}();

// The same, with the shared lock taken on the database file.
const sqlite3_io_methods kSharedLockFileMethods = [] {
  sqlite3_io_methods methods = kFileMethods;
  methods.xLock = take_shared_lock;
  methods.xUnlock = passed_on().xUnlock;
  return methods;
}();

// A WAL journal that does not exist reads as an empty one, which it stands
// for: SQLite would otherwise create it.
int missing_read(sqlite3_file*, void* buffer, int amount, sqlite3_int64) {
  std::memset(buffer, 0, static_cast<std::size_t>(amount));
  return SQLITE_IOERR_SHORT_READ;
}

int missing_size(sqlite3_file*, sqlite3_int64* size) {
  *size = 0;
  return SQLITE_OK;
}

int missing_check_reserved_lock(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}

int missing_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int missing_sector_size(sqlite3_file*) { return 4096; }
int missing_device_characteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods kMissingMethods = {
    1,
    file_close,
    missing_read,
    refuse_write,
    refuse_truncate,
    refuse_sync,
    missing_size,
    take_no_lock,
    take_no_lock,
    missing_check_reserved_lock,
    missing_control,
    missing_sector_size,
    missing_device_characteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// What SQLite reads from beside a database: the file itself, its WAL journal
// and a rollback journal, which it opens to see whether it is hot.
constexpr int kReadKinds = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL;

// Opening a FIFO waits for a writer, and reading a device, a pipe or a
// console may never end: only a regular file is opened. A name that cannot be
// looked up is left to the wrapped layer, which reports it.
bool is_openable(const char* name) { return platform::is_regular_file(name).value_or(true); }

int vfs_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  LookFile* own = look(file);
  own->base.pMethods = nullptr;
  own->real = nullptr;
  own->regions = nullptr;
  own->region_count = 0;
  if (name == nullptr || (flags & kReadKinds) == 0 || (flags & SQLITE_OPEN_DELETEONCLOSE) != 0) {
    return SQLITE_CANTOPEN;
  }
  const int read_flags =
      (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE)) |
      SQLITE_OPEN_READONLY;
  sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  if ((flags & SQLITE_OPEN_WAL) != 0) {
    int exists = 0;
    const int rc = real->xAccess(real, name, SQLITE_ACCESS_EXISTS, &exists);
    if (rc != SQLITE_OK) return rc;
    if (exists == 0) {
      own->base.pMethods = &kMissingMethods;
      if (out_flags != nullptr) *out_flags = read_flags;
      return SQLITE_OK;
    }
  }
  if (!is_openable(name)) return SQLITE_CANTOPEN;
  return open_wrapped(vfs, name, file, read_flags, out_flags, &kFileMethods);
}

// The same open; only the database file takes locks, which its journals follow.
int vfs_open_shared_lock(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                         int* out_flags) {
  const int rc = vfs_open(vfs, name, file, flags, out_flags);
  if ((flags & SQLITE_OPEN_MAIN_DB) != 0 && file->pMethods == &kFileMethods) {
    file->pMethods = &kSharedLockFileMethods;
  }
  return rc;
}

int refuse_delete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

// Nothing is loaded through this layer.
void* no_dl_open(sqlite3_vfs*, const char*) { return nullptr; }
void no_dl_error(sqlite3_vfs*, int size, char* out) {
  if (size > 0) out[0] = '\0';
}
void (*no_dl_sym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void no_dl_close(sqlite3_vfs*, void*) {}

// The system's own layer by name, so that a layer that a test puts in front of
// it as the default is never wrapped and outlived.
sqlite3_vfs* system_vfs() {
  // Each system's build has one of them.
  for (const char* system : {"unix", "win32"}) {
    if (sqlite3_vfs* found = sqlite3_vfs_find(system)) return found;
  }
  return sqlite3_vfs_find(nullptr);
}

const char* register_look_only_vfs(sqlite3_vfs& vfs, const char* name,
                                   decltype(sqlite3_vfs::xOpen) open) {
  if (sqlite3_initialize() != SQLITE_OK) return nullptr;
  sqlite3_vfs* real = system_vfs();
  if (real == nullptr) return nullptr;
  wrap_file_layer(vfs, real, name, kOwnSize);
  vfs.xOpen = open;
  vfs.xDelete = refuse_delete;
  vfs.xDlOpen = no_dl_open;
  vfs.xDlError = no_dl_error;
  vfs.xDlSym = no_dl_sym;
  vfs.xDlClose = no_dl_close;
  return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? name : nullptr;
}

}  // namespace

const char* look_only_vfs() {
  static sqlite3_vfs vfs{};
  static const char* const name = register_look_only_vfs(vfs, kName, vfs_open);
  return name;
}

const char* look_only_vfs_with_shared_lock() {
  static sqlite3_vfs vfs{};
  static const char* const name =
      register_look_only_vfs(vfs, kSharedLockName, vfs_open_shared_lock);
  return name;
}

}  // namespace scorebridge::db
