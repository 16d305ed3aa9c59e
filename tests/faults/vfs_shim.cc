/*
 * Forwards SQLite's file-system calls to the layer that was the default when the shim was
 * constructed. A derived shim sets its own xOpen, calls install(), and has that xOpen go through
 * open_real(), which places the wrapped file behind the shim's struct and attaches a method table.
 * From then on SQLite calls the functions in that table, and each one that forwards finds its
 * target with real_of(). Destruction removes the layer and makes the wrapped one the default
 * again.
 */
#include "faults/vfs_shim.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace scorebridge::testing {
namespace {

// The cast relies on base being the first member of ShimFile, so both share one address.
sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }
// The wrapped layer must receive its own sqlite3_vfs, not the shim's, because it may read its own
// pAppData from it.
sqlite3_vfs* real_of(sqlite3_vfs* vfs) { return static_cast<VfsShim*>(vfs->pAppData)->real(); }

// A wrapped file without methods was never opened, so there is nothing to close and the result is
// success.
int file_close(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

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

// A null page with SQLITE_OK means "not mapped", and SQLite falls back to an ordinary read; an
// error code here would fail the read instead.
int file_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  (void)file, (void)offset, (void)amount;
  *out = nullptr;
  return SQLITE_OK;
}

int file_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  (void)file, (void)offset, (void)page;
  return SQLITE_OK;
}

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

// Returns a pointer to a function that takes and returns nothing, the generic form in which SQLite
// receives a library symbol.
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

}  // namespace

// The initializers are positional and must follow the member order of sqlite3_io_methods. Swapping
// neighbours of the same type, such as file_lock and file_unlock, would still compile. Version 3
// is what makes SQLite consider the last two entries, fetch and unfetch.
sqlite3_io_methods pass_through_file_methods() {
  return {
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
}

// SQLite allocates szOsFile bytes per file, so the sum leaves room for both structs: 24 own bytes
// and 120 wrapped ones give 144. The name is kept as a pointer and must outlive the registration.
// Version 2 covers xCurrentTimeInt64 without promising the system-call methods of version 3.
VfsShim::VfsShim(const char* name, int file_size) : real_(sqlite3_vfs_find(nullptr)) {
  if (real_ == nullptr) std::abort();
  vfs_.iVersion = 2;
  vfs_.szOsFile = file_size + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  vfs_.zName = name;
  vfs_.pAppData = this;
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
}

// Registering the wrapped layer again with 1 restores it as the default, which unregistering alone
// does not guarantee when several layers exist. Connections opened through the shim must be closed
// before this, since they still point to vfs_.
VfsShim::~VfsShim() {
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(real_, 1);
}

// Kept apart from the constructor because xOpen is still null there.
void VfsShim::install() {
  if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) std::abort();
}

// SQLite calls xClose whenever pMethods is set, even after a failed open, so it starts out null.
// The wrapped part is zeroed so that a non-null pMethods afterwards can only come from the wrapped
// xOpen. The table behind methods is not copied and must outlive the open file.
int VfsShim::open_real(const char* name, ShimFile* file, int flags, int* out_flags,
                       const sqlite3_io_methods* methods) {
  // Recovers the constructor's file_size: with 144 in total and 120 wrapped, the wrapped file
  // starts at byte 24.
  const auto own_size = static_cast<std::size_t>(vfs_.szOsFile - real_->szOsFile);
  file->base.pMethods = nullptr;
  file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + own_size);
  std::memset(file->real, 0, static_cast<std::size_t>(real_->szOsFile));
  const int rc = real_->xOpen(real_, name, file->real, flags, out_flags);
  // The wrapped layer may hand back an open file along with an error; it still gets closed.
  if (file->real->pMethods != nullptr) file->base.pMethods = methods;
  return rc;
}

}  // namespace scorebridge::testing
