#pragma once

// SQLite's own types, declared here so that <sqlite3.h> stays in the layer's
// sources.
struct sqlite3_file;
struct sqlite3_io_methods;
struct sqlite3_vfs;

namespace scorebridge::db {

// A file layer that wraps another one and passes each call on to it, for a
// layer to replace the calls it changes. By convention such a layer's
// `pAppData` is the wrapped layer, and each of its files starts as
//
//   struct { sqlite3_file base; sqlite3_file* real; ... };
//
// with the wrapped layer's file following the layer's own bytes in the same
// allocation (`open_wrapped` sets `real`).

// File methods (version 3) that pass every call on to `real`. They hand out
// no memory-mapped pages, so every byte read goes through xRead.
const sqlite3_io_methods& pass_through_file_methods();

// Makes `vfs` a layer named `name` over `real` whose files are `own_size`
// bytes of its own followed by `real`'s, with every method but xOpen passing
// the call on to `real`; xOpen the layer sets, and it may replace the others.
void wrap_file_layer(sqlite3_vfs& vfs, sqlite3_vfs* real, const char* name, int own_size);

// The same over SQLite's default layer of the moment, asked anew at each call,
// so that a layer that a test puts in front of the system's as the default
// still sees every call; the default's files must fit in 4 KiB.
void wrap_default_file_layer(sqlite3_vfs& vfs, const char* name, int own_size);

// For a layer's xOpen: opens `name` through the wrapped layer into the bytes
// that follow the layer's own, and gives `file` the `methods` when that opened
// a file, whatever the code it returns (the wrapped layer may hand back an
// open file along with an error; it still gets closed).
int open_wrapped(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags,
                 const sqlite3_io_methods* methods);

}  // namespace scorebridge::db
