#include "db/look_only_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "db/look_deadline.h"
#include "platform/file_identity.h"

namespace scorebridge::db {
namespace {

constexpr char kName[] = "scorebridge-look-only";
constexpr char kSharedLockName[] = "scorebridge-look-only-shared-lock";

// Each file is this struct, followed in the same allocation by the wrapped
// layer's file. SQLite hands it over zeroed only in part, so xOpen sets every
// field.
struct LookFile {
  sqlite3_file base;
  // The wrapped layer's open file; nullptr for a WAL journal that does not exist.
  sqlite3_file* real;
  // The WAL index: regions of our own memory, zeroed when first mapped.
  void** regions;
  int region_count;
};

// The wrapped file follows at an offset that keeps it aligned.
constexpr int kOwnSize = static_cast<int>((sizeof(LookFile) + 15) / 16 * 16);

LookFile* look(sqlite3_file* file) { return reinterpret_cast<LookFile*>(file); }
sqlite3_file* real_of(sqlite3_file* file) { return look(file)->real; }
sqlite3_vfs* real_of(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

void free_index(LookFile* file) {
  for (int i = 0; i < file->region_count; ++i) sqlite3_free(file->regions[i]);
  sqlite3_free(static_cast<void*>(file->regions));
  file->regions = nullptr;
  file->region_count = 0;
}

int file_close(sqlite3_file* file) {
  free_index(look(file));
  sqlite3_file* real = real_of(file);
  look(file)->real = nullptr;
  return real != nullptr && real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

// Past a check's time limit nothing more is read: SQLite rebuilding the index
// of a huge -wal reads it whole before any statement can be interrupted.
int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (LookDeadline::passed()) return SQLITE_IOERR_READ;
  return real_of(file)->pMethods->xRead(real_of(file), buffer, amount, offset);
}

int refuse_write(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int refuse_truncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int refuse_sync(sqlite3_file*, int) { return SQLITE_READONLY; }

int file_size(sqlite3_file* file, sqlite3_int64* size) {
  return real_of(file)->pMethods->xFileSize(real_of(file), size);
}

// No lock is taken or waited for: the file is read as it lies.
int take_no_lock(sqlite3_file*, int) { return SQLITE_OK; }

// The system layer's shared lock, which keeps a writer in a rollback journal
// mode from changing pages while they are read, and makes a reader wait while
// such a writer commits. A file that takes no lock at all (a share without
// locks) is read as it lies. Nothing above the shared lock is ever granted.
int take_shared_lock(sqlite3_file* file, int level) {
  if (level > SQLITE_LOCK_SHARED) return SQLITE_READONLY;
  const int rc = real_of(file)->pMethods->xLock(real_of(file), level);
  return rc == SQLITE_IOERR_LOCK ? SQLITE_OK : rc;
}

int give_lock_back(sqlite3_file* file, int level) {
  return real_of(file)->pMethods->xUnlock(real_of(file), level);
}

int file_check_reserved_lock(sqlite3_file* file, int* out) {
  return real_of(file)->pMethods->xCheckReservedLock(real_of(file), out);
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
  return real_of(file)->pMethods->xFileControl(real_of(file), op, arg);
}

int file_sector_size(sqlite3_file* file) {
  return real_of(file)->pMethods->xSectorSize(real_of(file));
}

int file_device_characteristics(sqlite3_file* file) {
  return real_of(file)->pMethods->xDeviceCharacteristics(real_of(file));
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

// Every byte is read through xRead, never from a mapping of the file.
int no_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}

int no_unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kFileMethods = {
    3,
    file_close,
    file_read,
    refuse_write,
    refuse_truncate,
    refuse_sync,
    file_size,
    take_no_lock,
    take_no_lock,
    file_check_reserved_lock,
    file_control,
    file_sector_size,
    file_device_characteristics,
    index_map,
    index_lock,
    index_barrier,
    index_unmap,
    no_fetch,
    no_unfetch,
};

// The same, with the shared lock taken on the database file.
const sqlite3_io_methods kSharedLockFileMethods = {
    3,
    file_close,
    file_read,
    refuse_write,
    refuse_truncate,
    refuse_sync,
    file_size,
    take_shared_lock,
    give_lock_back,
    file_check_reserved_lock,
    file_control,
    file_sector_size,
    file_device_characteristics,
    index_map,
    index_lock,
    index_barrier,
    index_unmap,
    no_fetch,
    no_unfetch,
};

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
bool is_openable(const char* name) {
  const auto identity = platform::file_identity(name);
  return !identity || identity->regular;
}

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
  sqlite3_vfs* real = real_of(vfs);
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
  auto* real_file = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kOwnSize);
  std::memset(static_cast<void*>(real_file), 0, static_cast<std::size_t>(real->szOsFile));
  int opened_flags = 0;
  const int rc = real->xOpen(real, name, real_file, read_flags, &opened_flags);
  // The wrapped layer may hand back an open file along with an error; it still gets closed.
  if (real_file->pMethods != nullptr) {
    own->real = real_file;
    own->base.pMethods = &kFileMethods;
  }
  if (out_flags != nullptr) *out_flags = opened_flags;
  return rc;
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

int vfs_access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return real_of(vfs)->xAccess(real_of(vfs), name, flags, out);
}

int vfs_full_pathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return real_of(vfs)->xFullPathname(real_of(vfs), name, size, out);
}

// Nothing is loaded through this layer.
void* no_dl_open(sqlite3_vfs*, const char*) { return nullptr; }
void no_dl_error(sqlite3_vfs*, int size, char* out) {
  if (size > 0) out[0] = '\0';
}
void (*no_dl_sym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void no_dl_close(sqlite3_vfs*, void*) {}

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
  sqlite3_vfs* real = real_of(vfs);
  if (real->iVersion >= 2 && real->xCurrentTimeInt64 != nullptr) {
    return real->xCurrentTimeInt64(real, out);
  }
  double days = 0;
  const int rc = real->xCurrentTime(real, &days);
  *out = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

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
  vfs.iVersion = 2;
  vfs.szOsFile = kOwnSize + real->szOsFile;
  vfs.mxPathname = real->mxPathname;
  vfs.zName = name;
  vfs.pAppData = real;
  vfs.xOpen = open;
  vfs.xDelete = refuse_delete;
  vfs.xAccess = vfs_access;
  vfs.xFullPathname = vfs_full_pathname;
  vfs.xDlOpen = no_dl_open;
  vfs.xDlError = no_dl_error;
  vfs.xDlSym = no_dl_sym;
  vfs.xDlClose = no_dl_close;
  vfs.xRandomness = vfs_randomness;
  vfs.xSleep = vfs_sleep;
  vfs.xCurrentTime = vfs_current_time;
  vfs.xGetLastError = vfs_get_last_error;
  vfs.xCurrentTimeInt64 = vfs_current_time_int64;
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
