#pragma once

namespace scorebridge::db {

// The name of SQLite's file layer for the connection that writes, registered
// on first use; nullptr when it cannot be registered.
//
// It passes every call on to SQLite's default layer of the moment, except that
// a WAL journal grows ahead of its frames, in chunks of zeros that are synced
// before a frame is written into them. A commit then only overwrites blocks
// that the file already has, within the size it already has, and its one sync
// keeps no new size or block of the file: a drive shut down while such a sync
// ran was seen to keep a commit's frame but not the size that took it in,
// although the sync had returned success.
const char* presized_wal_vfs();

}  // namespace scorebridge::db
