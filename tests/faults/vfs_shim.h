#pragma once

#include <sqlite3.h>

#include "db/file_layer_pass_through.h"

namespace scorebridge::testing {

// How a shim's file starts, as every layer over another does
// (db/file_layer_pass_through.h): the wrapped layer's file follows the shim's
// own struct in the same allocation.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
};

// File methods that pass every call on to the wrapped file, for a shim to
// replace the ones it changes. They hand out no memory-mapped pages, so every
// byte read goes through xRead.
using db::pass_through_file_methods;

class VfsShim;

// A shim's layer, and the shim it belongs to.
struct ShimLayer {
  sqlite3_vfs vfs;
  VfsShim* owner;
};

// A file-system layer that wraps SQLite's default one and passes every call on
// to it, for a shim to replace the ones it changes; xOpen it must set. Once
// installed, and until it is gone, it is SQLite's default.
class VfsShim {
 public:
  VfsShim(const VfsShim&) = delete;
  VfsShim& operator=(const VfsShim&) = delete;

  // The shim whose layer `vfs` is, for the layer's methods.
  static VfsShim* of(sqlite3_vfs* vfs) { return reinterpret_cast<ShimLayer*>(vfs)->owner; }

  sqlite3_vfs* real() const { return real_; }
  // For the shim's xOpen: opens `name` through the wrapped layer and gives
  // `file` the `methods` when that opened a file, whatever the code it returns.
  int open_real(const char* name, ShimFile* file, int flags, int* out_flags,
                const sqlite3_io_methods* methods);

 protected:
  // Each file is `file_size` bytes of the shim's own, a ShimFile first,
  // followed by the wrapped layer's file.
  VfsShim(const char* name, int file_size);
  ~VfsShim();

  // Makes this layer the default, once its methods are set.
  void install();

  ShimLayer layer_{};
  sqlite3_vfs& vfs_ = layer_.vfs;

 private:
  sqlite3_vfs* real_ = nullptr;
};

}  // namespace scorebridge::testing
