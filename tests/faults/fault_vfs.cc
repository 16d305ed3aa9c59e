#include "faults/fault_vfs.h"

#include <cstdlib>
#include <cstring>

namespace scorebridge::testing {
namespace {

// Our file: the wrapped layer's file follows it in the same allocation.
struct FaultFile {
  sqlite3_file base;
  FaultVfs* owner;
  sqlite3_file* real;
};

FaultVfs* owner_of(sqlite3_vfs* vfs) { return static_cast<FaultVfs*>(vfs->pAppData); }
FaultFile* as_fault(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }
sqlite3_file* real_of(sqlite3_file* file) { return as_fault(file)->real; }
FaultVfs& owner_of(sqlite3_file* file) { return *as_fault(file)->owner; }

int file_close(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
  owner_of(file).file_closed();
  return rc;
}

int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = owner_of(file).inject(FaultVfs::Op::Read)) return rc;
  return real_of(file)->pMethods->xRead(real_of(file), buffer, amount, offset);
}

int file_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = owner_of(file).inject(FaultVfs::Op::Write)) return rc;
  return real_of(file)->pMethods->xWrite(real_of(file), buffer, amount, offset);
}

int file_truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = owner_of(file).inject(FaultVfs::Op::Truncate)) return rc;
  return real_of(file)->pMethods->xTruncate(real_of(file), size);
}

int file_sync(sqlite3_file* file, int flags) {
  if (int rc = owner_of(file).inject(FaultVfs::Op::Sync)) return rc;
  return real_of(file)->pMethods->xSync(real_of(file), flags);
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
  return real_of(file)->pMethods->xFileSize(real_of(file), size);
}

int file_lock(sqlite3_file* file, int level) {
  if (int rc = owner_of(file).inject(FaultVfs::Op::Lock)) return rc;
  return real_of(file)->pMethods->xLock(real_of(file), level);
}

int file_unlock(sqlite3_file* file, int level) {
  // A failed unlock must not leave the lock behind: SQLite does not retry it.
  const int real_rc = real_of(file)->pMethods->xUnlock(real_of(file), level);
  if (int rc = owner_of(file).inject(FaultVfs::Op::Unlock)) return rc;
  return real_rc;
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
  // Memory-mapped pages would bypass the injected reads.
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

int vfs_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  FaultVfs* owner = owner_of(vfs);
  auto* ours = as_fault(file);
  ours->base.pMethods = nullptr;
  ours->owner = owner;
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  std::memset(ours->real, 0, static_cast<std::size_t>(owner->real()->szOsFile));
  const int rc = owner->real()->xOpen(owner->real(), name, ours->real, flags, out_flags);
  if (ours->real->pMethods == nullptr) return rc;
  // The wrapped layer may hand back an open file along with an error; it still gets closed.
  ours->base.pMethods = &kFileMethods;
  owner->file_opened();
  return rc;
}

int vfs_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  if (int rc = owner_of(vfs)->inject(FaultVfs::Op::Delete)) return rc;
  return owner_of(vfs)->real()->xDelete(owner_of(vfs)->real(), name, sync_dir);
}

int vfs_access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return owner_of(vfs)->real()->xAccess(owner_of(vfs)->real(), name, flags, out);
}

int vfs_full_pathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return owner_of(vfs)->real()->xFullPathname(owner_of(vfs)->real(), name, size, out);
}

void* vfs_dl_open(sqlite3_vfs* vfs, const char* name) {
  return owner_of(vfs)->real()->xDlOpen(owner_of(vfs)->real(), name);
}

void vfs_dl_error(sqlite3_vfs* vfs, int size, char* out) {
  owner_of(vfs)->real()->xDlError(owner_of(vfs)->real(), size, out);
}

void (*vfs_dl_sym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return owner_of(vfs)->real()->xDlSym(owner_of(vfs)->real(), handle, symbol);
}

void vfs_dl_close(sqlite3_vfs* vfs, void* handle) {
  owner_of(vfs)->real()->xDlClose(owner_of(vfs)->real(), handle);
}

int vfs_randomness(sqlite3_vfs* vfs, int size, char* out) {
  return owner_of(vfs)->real()->xRandomness(owner_of(vfs)->real(), size, out);
}

int vfs_sleep(sqlite3_vfs* vfs, int us) {
  owner_of(vfs)->slept(us);
  return us;
}

int vfs_current_time(sqlite3_vfs* vfs, double* out) {
  return owner_of(vfs)->real()->xCurrentTime(owner_of(vfs)->real(), out);
}

int vfs_get_last_error(sqlite3_vfs* vfs, int size, char* out) {
  return owner_of(vfs)->real()->xGetLastError(owner_of(vfs)->real(), size, out);
}

int vfs_current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return owner_of(vfs)->real()->xCurrentTimeInt64(owner_of(vfs)->real(), out);
}

int io_error_code(FaultVfs::Op op) {
  switch (op) {
    case FaultVfs::Op::Read:
      return SQLITE_IOERR_READ;
    case FaultVfs::Op::Write:
      return SQLITE_IOERR_WRITE;
    case FaultVfs::Op::Truncate:
      return SQLITE_IOERR_TRUNCATE;
    case FaultVfs::Op::Sync:
      return SQLITE_IOERR_FSYNC;
    case FaultVfs::Op::Lock:
      return SQLITE_IOERR_LOCK;
    case FaultVfs::Op::Unlock:
      return SQLITE_IOERR_UNLOCK;
    case FaultVfs::Op::Delete:
      return SQLITE_IOERR_DELETE;
  }
  return SQLITE_IOERR;
}

// The code `fault` gives `op`, or SQLITE_OK when the fault cannot hit it.
int fault_code(Fault fault, FaultVfs::Op op) {
  switch (fault) {
    case Fault::IoError:
      return io_error_code(op);
    case Fault::DiskFull:
      return op == FaultVfs::Op::Write ? SQLITE_FULL : SQLITE_OK;
    case Fault::Busy:
      return op == FaultVfs::Op::Lock ? SQLITE_BUSY : SQLITE_OK;
  }
  return SQLITE_OK;
}

}  // namespace

FaultVfs::FaultVfs() : real_(sqlite3_vfs_find(nullptr)) {
  if (real_ == nullptr) std::abort();
  vfs_.iVersion = 2;
  vfs_.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  vfs_.zName = "scorebridge-faults";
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
}

FaultVfs::~FaultVfs() {
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(real_, 1);
}

void FaultVfs::arm(Fault fault, std::int64_t k, bool persistent, std::optional<Op> only) {
  armed_ = true;
  only_ = only;
  fault_ = fault;
  k_ = k;
  persistent_ = persistent;
  operations_ = 0;
  failures_ = 0;
  slept_us_ = 0;
}

void FaultVfs::disarm() { armed_ = false; }

int FaultVfs::inject(Op op) {
  if (!armed_) return SQLITE_OK;
  const int code = fault_code(fault_, op);
  if (code == SQLITE_OK || (only_ && *only_ != op)) return SQLITE_OK;
  ++operations_;
  if (operations_ == k_ || (persistent_ && operations_ > k_)) {
    ++failures_;
    return code;
  }
  return SQLITE_OK;
}

FaultVfs& fault_vfs() {
  static FaultVfs vfs;
  return vfs;
}

}  // namespace scorebridge::testing
