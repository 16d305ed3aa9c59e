/*
 * Makes chosen SQLite file operations fail on demand by standing between SQLite and the real file
 * system. Seven kinds of call ask inject() what to do: a non-zero answer goes back to SQLite as
 * the result, and SQLITE_OK lets the call through to the real file. Opening and closing keep a
 * count of live files, and sleeping only adds to a total. The counters, the armed state and the
 * fault all live in one FaultVfs, which each open file reaches through its owner pointer.
 */
#include "faults/fault_vfs.h"

namespace scorebridge::testing {
namespace {

// SQLite hands out a plain sqlite3_file pointer that as_fault() casts to this type, so shim has to
// stay the first member.
struct FaultFile {
  ShimFile shim;
  FaultVfs* owner;
};

FaultVfs* owner_of(sqlite3_vfs* vfs) { return static_cast<FaultVfs*>(VfsShim::of(vfs)); }
FaultFile* as_fault(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }
sqlite3_file* real_of(sqlite3_file* file) { return as_fault(file)->shim.real; }
FaultVfs& owner_of(sqlite3_file* file) { return *as_fault(file)->owner; }

int file_close(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  // A null pMethods means the real file never opened, so there is nothing to close underneath.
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

int file_lock(sqlite3_file* file, int level) {
  if (int rc = owner_of(file).inject(FaultVfs::Op::Lock)) return rc;
  return real_of(file)->pMethods->xLock(real_of(file), level);
}

int file_unlock(sqlite3_file* file, int level) {
  // A failed unlock must not leave the lock behind: SQLite does not retry it.
  const int real_rc = real_of(file)->pMethods->xUnlock(real_of(file), level);
  // The real unlock has already run here, so an injected code changes only what SQLite is told.
  if (int rc = owner_of(file).inject(FaultVfs::Op::Unlock)) return rc;
  return real_rc;
}

// The pass-through methods hand out no memory-mapped pages, which would bypass
// the injected reads.
const sqlite3_io_methods kFileMethods = [] {
  sqlite3_io_methods methods = pass_through_file_methods();
  methods.xClose = file_close;
  methods.xRead = file_read;
  methods.xWrite = file_write;
  methods.xTruncate = file_truncate;
  methods.xSync = file_sync;
  methods.xLock = file_lock;
  methods.xUnlock = file_unlock;
  return methods;
}();

int vfs_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  FaultVfs* owner = owner_of(vfs);
  auto* ours = as_fault(file);
  ours->owner = owner;
  const int rc = owner->open_real(name, &ours->shim, flags, out_flags, &kFileMethods);
  // Counts by pMethods and not by rc, because SQLite calls xClose whenever pMethods is set, even
  // after a failed open; this keeps file_opened() and file_closed() paired.
  if (ours->shim.base.pMethods != nullptr) owner->file_opened();
  return rc;
}

int vfs_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  if (int rc = owner_of(vfs)->inject(FaultVfs::Op::Delete)) return rc;
  return owner_of(vfs)->real()->xDelete(owner_of(vfs)->real(), name, sync_dir);
}

int vfs_sleep(sqlite3_vfs* vfs, int us) {
  owner_of(vfs)->slept(us);
  return us;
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

// The size tells SQLite how much memory to allocate for each file handle, so it must cover the
// whole FaultFile.
FaultVfs::FaultVfs() : VfsShim("scorebridge-faults", static_cast<int>(sizeof(FaultFile))) {
  vfs_.xOpen = vfs_open;
  vfs_.xDelete = vfs_delete;
  vfs_.xSleep = vfs_sleep;
  install();
}

// Restarts every tally except open_files_, since files may stay open across calls.
void FaultVfs::arm(Fault fault, std::int64_t k, bool persistent, std::optional<Op> only) {
  armed_ = true;
  only_ = only;
  fault_ = fault;
  k_ = k;
  persistent_ = persistent;
  operations_ = 0;
  failures_ = 0;
  first_failed_.reset();
  slept_us_ = 0;
}

// Leaves the tallies in place, so they can still be read after a run.
void FaultVfs::disarm() { armed_ = false; }

int FaultVfs::inject(Op op) {
  if (!armed_) return SQLITE_OK;
  const int code = fault_code(fault_, op);
  // Operations that the fault cannot hit leave before the count. With DiskFull and k = 2, the
  // sequence write, sync, write fails at the second write, as the sync is not counted.
  if (code == SQLITE_OK || (only_ && *only_ != op)) return SQLITE_OK;
  ++operations_;
  if (operations_ == k_ || (persistent_ && operations_ > k_)) {
    if (failures_++ == 0) first_failed_ = op;
    return code;
  }
  return SQLITE_OK;
}

// Construction happens on the first call, and SQLite picks the default layer when a connection
// opens, so call this before opening any connection that should meet faults.
FaultVfs& fault_vfs() {
  static FaultVfs vfs;
  return vfs;
}

}  // namespace scorebridge::testing
