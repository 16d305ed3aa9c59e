/*
 * Forwards SQLite's calls from a wrapping layer to the one beneath, handing over the wrapped
 * object in place of its own. A layer is filled in by one of the two wrap functions, then given
 * its xOpen, which opens files through `open_wrapped`; that stores the pointer the file methods
 * follow afterwards. A null `pAppData` makes each layer call go to the default layer of that
 * moment.
 */
#include "db/file_layer_pass_through.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>

namespace scorebridge::db {
namespace {

// How every wrapping layer's file starts.
struct WrappingFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<WrappingFile*>(file)->real; }
// A layer over the default one of the moment has no pAppData.
sqlite3_vfs* real_of(sqlite3_vfs* vfs) {
  return vfs->pAppData != nullptr ? static_cast<sqlite3_vfs*>(vfs->pAppData)
                                  : sqlite3_vfs_find(nullptr);
}

// What a layer over the default one of the moment keeps for that layer's file.
constexpr int kRoomForDefault = 4096;

// Closing succeeds when nothing was opened beneath, `real` being null or without methods. The
// memory itself is not freed here.
int file_close(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  return real != nullptr && real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

// Like the other forwarding file methods, follows `real` unchecked, unlike the close, so the
// wrapped file must be open.
int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return real_of(file)->pMethods->xRead(real_of(file), buffer, amount, offset);
}

int file_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  return real_of(file)->pMethods->xWrite(real_of(file), buffer, amount, offset);
}

int file_truncate(sqlite3_file* file, sqlite3_int64 size) {
  return real_of(file)->pMethods->xTruncate(real_of(file), size);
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

// A null page with SQLITE_OK tells SQLite that no mapping is to be had, so it falls back to xRead;
// an error code would fail the read instead.
int no_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}

int no_unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Filled by position, so the order must stay that of sqlite3_io_methods. Version 3 is what makes
// SQLite look at the last two entries.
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

// The wrapped layer gets itself as first argument, not the wrapping one, since it may read its own
// `pAppData` from there.
int vfs_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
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

// A wrapped layer of version 1 tells the time in days only.
int vfs_current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  sqlite3_vfs* real = real_of(vfs);
  // The version is tested first, as a version 1 structure may end before this field.
  if (real->iVersion >= 2 && real->xCurrentTimeInt64 != nullptr) {
    return real->xCurrentTimeInt64(real, out);
  }
  // Days become milliseconds: 2.5 days give 216000000. If the call fails and leaves `days` alone,
  // `out` gets 0 and the code is returned.
  double days = 0;
  const int rc = real->xCurrentTime(real, &days);
  *out = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

}  // namespace

const sqlite3_io_methods& pass_through_file_methods() { return kFileMethods; }

// Reads `real` at once, so it must not be null, and keeps `name` by pointer, so the string must
// outlive the layer.
void wrap_file_layer(sqlite3_vfs& vfs, sqlite3_vfs* real, const char* name, int own_size) {
  vfs.iVersion = 2;
  vfs.szOsFile = own_size + real->szOsFile;
  vfs.mxPathname = real->mxPathname;
  vfs.zName = name;
  vfs.pAppData = real;
  vfs.xOpen = nullptr;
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
}

// The first call stores the current default, so the size and `pAppData` must be replaced after it.
// Such a layer must not become the default itself, or its forwarded calls would come back to it
// without end.
void wrap_default_file_layer(sqlite3_vfs& vfs, const char* name, int own_size) {
  wrap_file_layer(vfs, sqlite3_vfs_find(nullptr), name, own_size);
  vfs.szOsFile = own_size + kRoomForDefault;
  vfs.pAppData = nullptr;
}

int open_wrapped(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags,
                 const sqlite3_io_methods* methods) {
  sqlite3_vfs* real = real_of(vfs);
  auto* own = reinterpret_cast<WrappingFile*>(file);
  // Stays null on an early return, which tells SQLite there is no file to close.
  own->base.pMethods = nullptr;
  const int room = vfs->pAppData != nullptr ? real->szOsFile : kRoomForDefault;
  // The default may have changed since the wrapping, and larger files would overrun the
  // allocation. A fixed layer always fits.
  if (real->szOsFile > room) return SQLITE_CANTOPEN;
  // With 32 bytes of its own over the default, 4128 - 4096 gives back 32, where the wrapped file
  // starts.
  const auto own_size = static_cast<std::size_t>(vfs->szOsFile - room);
  own->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + own_size);
  // Zeroed so that a wrapped xOpen that fails without touching the file leaves its pMethods null
  // for the test below.
  std::memset(static_cast<void*>(own->real), 0, static_cast<std::size_t>(real->szOsFile));
  const int rc = real->xOpen(real, name, own->real, flags, out_flags);
  if (own->real->pMethods != nullptr) own->base.pMethods = methods;
  return rc;
}

}  // namespace scorebridge::db
