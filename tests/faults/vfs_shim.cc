/*
 * Wraps SQLite's default VFS at construction, registers the layer in front of it on install(), and
 * makes the wrapped one default again on destruction.
 */
#include "faults/vfs_shim.h"

#include <cstdlib>

namespace scorebridge::testing {

VfsShim::VfsShim(const char* name, int file_size) : real_(sqlite3_vfs_find(nullptr)) {
  if (real_ == nullptr) std::abort();
  layer_.owner = this;
  db::wrap_file_layer(vfs_, real_, name, file_size);
}

VfsShim::~VfsShim() {
  // Connections opened through this layer must be closed by now, as they point to vfs_.
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(real_, 1);
}

void VfsShim::install() {
  if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) std::abort();
}

int VfsShim::open_real(const char* name, ShimFile* file, int flags, int* out_flags,
                       const sqlite3_io_methods* methods) {
  return db::open_wrapped(&vfs_, name, reinterpret_cast<sqlite3_file*>(file), flags, out_flags,
                          methods);
}

}  // namespace scorebridge::testing
