/*
 * Delays each xSync by the owner's delay and then passes it to the wrapped file. vfs_open stores
 * the owner in each file, which is where file_sync finds the delay.
 */
#include "faults/slow_sync_vfs.h"

#include <thread>

namespace scorebridge::testing {
namespace {

struct SlowFile {
  // Must stay first: as_slow casts SQLite's file pointer straight to SlowFile.
  ShimFile shim;
  SlowSyncVfs* owner;
};

SlowFile* as_slow(sqlite3_file* file) { return reinterpret_cast<SlowFile*>(file); }

int file_sync(sqlite3_file* file, int flags) {
  std::this_thread::sleep_for(as_slow(file)->owner->delay());
  sqlite3_file* real = as_slow(file)->shim.real;
  return real->pMethods->xSync(real, flags);
}

const sqlite3_io_methods kFileMethods = [] {
  sqlite3_io_methods methods = pass_through_file_methods();
  methods.xSync = file_sync;
  return methods;
}();

int vfs_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* owner = static_cast<SlowSyncVfs*>(VfsShim::of(vfs));
  auto* ours = as_slow(file);
  ours->owner = owner;
  return owner->open_real(name, &ours->shim, flags, out_flags, &kFileMethods);
}

}  // namespace

SlowSyncVfs::SlowSyncVfs(std::chrono::microseconds delay)
    : VfsShim("scorebridge-slow-sync", static_cast<int>(sizeof(SlowFile))), delay_(delay) {
  // Set before install(), which makes the layer the default that new connections open through.
  vfs_.xOpen = vfs_open;
  install();
}

}  // namespace scorebridge::testing
