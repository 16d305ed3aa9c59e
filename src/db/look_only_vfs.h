#pragma once

namespace scorebridge::db {

// The name of SQLite's file layer for looking at a file that must stay as it
// was, registered on first use; nullptr when it cannot be registered.
//
// It wraps the system's own layer. Every file is opened read-only and never
// created: a missing WAL journal reads as an empty one. Writes, truncations,
// syncs and deletions are refused, and no file lock is taken (as with
// immutable=1), so nothing another program holds makes it wait. The WAL
// index lives in this process's memory instead of the -shm file, so SQLite
// rebuilds it from the -wal and reads the latest commits with nothing written
// beside the file; a -wal opened read-only is never checkpointed. Temporary
// files cannot be opened at all: a connection on this layer keeps its
// temporary tables in memory or fails.
const char* look_only_vfs();

// The same layer, except that the database file takes the system layer's
// shared lock while it is read, waiting as a reader waits, where the file
// takes locks at all: for reading a file that a writer in a rollback journal
// mode may be changing meanwhile. Nothing else is locked or written.
const char* look_only_vfs_with_shared_lock();

}  // namespace scorebridge::db
