#include "db/presized_wal_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace scorebridge::db {
namespace {

constexpr char kName[] = "scorebridge-presized-wal";

// A WAL journal grows by this much at a time: a few syncs a run more, up to
// the size at which SQLite folds it into the file and starts it over.
constexpr sqlite3_int64 kChunk = 1 << 20;
// Where a whole chunk finds no room, the journal grows by whole blocks of this
// size, as far as the frame being written needs.
constexpr sqlite3_int64 kBlock = 4096;
// The default layer's file must fit in this, after our own part.
constexpr int kRoomForReal = 4096;

// Each file is this struct, followed in the same allocation by the wrapped
// layer's file. SQLite hands it over zeroed only in part, so xOpen sets every
// field.
struct PresizedFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool is_wal;
  // The size that the journal is known to have on the disk, synced.
  sqlite3_int64 kept_size;
};

constexpr int kOwnSize = static_cast<int>((sizeof(PresizedFile) + 15) / 16 * 16);

PresizedFile* presized(sqlite3_file* file) { return reinterpret_cast<PresizedFile*>(file); }
sqlite3_file* real_of(sqlite3_file* file) { return presized(file)->real; }
// The default layer is asked anew each time, so that a layer that a test puts
// in front of the system's as the default still sees every call.
sqlite3_vfs* default_vfs() { return sqlite3_vfs_find(nullptr); }

sqlite3_int64 round_up(sqlite3_int64 size, sqlite3_int64 unit) {
  return (size + unit - 1) / unit * unit;
}

int write_zeros(sqlite3_file* real, sqlite3_int64 from, sqlite3_int64 to) {
  static const std::array<char, 64 * 1024> zeros{};
  while (from < to) {
    const int amount = static_cast<int>(std::min<sqlite3_int64>(to - from, zeros.size()));
    const int rc = real->pMethods->xWrite(real, zeros.data(), amount, from);
    if (rc != SQLITE_OK) return rc;
    from += amount;
  }
  return SQLITE_OK;
}

// Makes the journal at least `end` bytes long on the disk, never writing over
// a byte that it already has.
int keep_room_for(PresizedFile* file, sqlite3_int64 end) {
  sqlite3_file* real = file->real;
  sqlite3_int64 size = 0;
  int rc = real->pMethods->xFileSize(real, &size);
  if (rc != SQLITE_OK) return rc;
  if (size < end) {
    rc = write_zeros(real, size, std::max(round_up(end, kChunk), size));
    if ((rc & 0xFF) == SQLITE_FULL) {
      rc = real->pMethods->xFileSize(real, &size);
      if (rc == SQLITE_OK) rc = write_zeros(real, size, round_up(end, kBlock));
    }
    if (rc != SQLITE_OK) return rc;
  }
  rc = real->pMethods->xSync(real, SQLITE_SYNC_NORMAL);
  if (rc != SQLITE_OK) return rc;
  rc = real->pMethods->xFileSize(real, &size);
  if (rc == SQLITE_OK) file->kept_size = size;
  return rc;
}

int file_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  PresizedFile* ours = presized(file);
  if (ours->is_wal && offset + amount > ours->kept_size) {
    const int rc = keep_room_for(ours, offset + amount);
    if (rc != SQLITE_OK) return rc;
  }
  return ours->real->pMethods->xWrite(ours->real, buffer, amount, offset);
}

int file_truncate(sqlite3_file* file, sqlite3_int64 size) {
  PresizedFile* ours = presized(file);
  ours->kept_size = std::min(ours->kept_size, size);
  return ours->real->pMethods->xTruncate(ours->real, size);
}

int file_close(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return real_of(file)->pMethods->xRead(real_of(file), buffer, amount, offset);
}

int file_sync(sqlite3_file* file, int flags) {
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

int file_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return real_of(file)->pMethods->xShmMap(real_of(file), region, size, extend, out);
}

int file_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  return real_of(file)->pMethods->xShmLock(real_of(file), offset, n, flags);
}

void file_shm_barrier(sqlite3_file* file) { real_of(file)->pMethods->xShmBarrier(real_of(file)); }

int file_shm_unmap(sqlite3_file* file, int delete_flag) {
  return real_of(file)->pMethods->xShmUnmap(real_of(file), delete_flag);
}

// No memory-mapped pages are handed out: every byte read goes through xRead.
int no_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}

int no_unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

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
    no_fetch,
    no_unfetch,
};

int vfs_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* real_vfs = default_vfs();
  auto* ours = presized(file);
  ours->base.pMethods = nullptr;
  ours->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kOwnSize);
  ours->is_wal = (flags & SQLITE_OPEN_WAL) != 0;
  ours->kept_size = 0;
  if (real_vfs == nullptr || real_vfs->szOsFile > kRoomForReal) return SQLITE_CANTOPEN;
  std::memset(ours->real, 0, static_cast<std::size_t>(real_vfs->szOsFile));
  const int rc = real_vfs->xOpen(real_vfs, name, ours->real, flags, out_flags);
  // The wrapped layer may hand back an open file along with an error; it still gets closed.
  if (ours->real->pMethods != nullptr) ours->base.pMethods = &kFileMethods;
  if (rc == SQLITE_OK && ours->is_wal) {
    sqlite3_int64 size = 0;
    // What the journal had when it was opened is kept as far as SQLite knows.
    if (ours->real->pMethods->xFileSize(ours->real, &size) == SQLITE_OK) ours->kept_size = size;
  }
  return rc;
}

int vfs_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return default_vfs()->xDelete(default_vfs(), name, sync_dir);
}

int vfs_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return default_vfs()->xAccess(default_vfs(), name, flags, out);
}

int vfs_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return default_vfs()->xFullPathname(default_vfs(), name, size, out);
}

void* vfs_dl_open(sqlite3_vfs*, const char* name) {
  return default_vfs()->xDlOpen(default_vfs(), name);
}

void vfs_dl_error(sqlite3_vfs*, int size, char* out) {
  default_vfs()->xDlError(default_vfs(), size, out);
}

void (*vfs_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return default_vfs()->xDlSym(default_vfs(), handle, symbol);
}

void vfs_dl_close(sqlite3_vfs*, void* handle) { default_vfs()->xDlClose(default_vfs(), handle); }

int vfs_randomness(sqlite3_vfs*, int size, char* out) {
  return default_vfs()->xRandomness(default_vfs(), size, out);
}

int vfs_sleep(sqlite3_vfs*, int us) { return default_vfs()->xSleep(default_vfs(), us); }

int vfs_current_time(sqlite3_vfs*, double* out) {
  return default_vfs()->xCurrentTime(default_vfs(), out);
}

int vfs_get_last_error(sqlite3_vfs*, int size, char* out) {
  return default_vfs()->xGetLastError(default_vfs(), size, out);
}

int vfs_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
  sqlite3_vfs* real = default_vfs();
  if (real->iVersion >= 2 && real->xCurrentTimeInt64 != nullptr) {
    return real->xCurrentTimeInt64(real, out);
  }
  double days = 0;
  const int rc = real->xCurrentTime(real, &days);
  *out = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

const char* register_presized_wal_vfs(sqlite3_vfs& vfs) {
  if (sqlite3_initialize() != SQLITE_OK) return nullptr;
  sqlite3_vfs* real = default_vfs();
  if (real == nullptr) return nullptr;
  vfs.iVersion = 2;
  vfs.szOsFile = kOwnSize + kRoomForReal;
  vfs.mxPathname = real->mxPathname;
  vfs.zName = kName;
  vfs.xOpen = vfs_open;
  vfs.xDelete = vfs_delete;
  vfs.xAccess = vfs_access;
  vfs.xFullPathname = vfs_full_pathname;
  vfs.xDlOpen = vfs_dl_open;
  vfs.xDlError = vfs_dl_error;
  vfs.xDlSym = vfs_dl_sym;
  vfs.xDlClose = vfs_dl_close;
  vfs.xRandomness = vfs_randomness;
  vfs.xSleep = vfs_sleep;
  vfs.xCurrentTime = vfs_current_time;
  vfs.xGetLastError = vfs_get_last_error;
  vfs.xCurrentTimeInt64 = vfs_current_time_int64;
  return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? kName : nullptr;
}

}  // namespace

const char* presized_wal_vfs() {
  static sqlite3_vfs vfs{};
  static const char* const name = register_presized_wal_vfs(vfs);
  return name;
}

}  // namespace scorebridge::db
