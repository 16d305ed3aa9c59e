#pragma once

#include <string>

#include "db/connection.h"

namespace scorebridge::game {

using db::Connection;

// What a file holds, as far as telling the game's two layouts apart goes.
enum class DatabaseContent {
  Empty,      // a file of no bytes
  NotSqlite,  // not an SQLite database
  OldLayout,
  NewLayout,
  Neither,  // an SQLite database without any of the game's tables
  // A writer died in the middle of a change: a hot rollback journal lies
  // beside the file, which only a program that writes to it can play back.
  Interrupted,
  Unknown,  // could not be told: locked, damaged, or marks of both layouts
};

// Looks at the file without changing it: opened only for reading, with no
// lock taken or waited for, nothing written to it, beside it or to the
// temporary folder, and no copy made. The last writes of a WAL-mode file that
// are still in its -wal journal are seen; a hot rollback journal is neither
// played back nor ignored. Only the tables and columns that tell the layouts
// apart are looked for; a file that lacks any other is not the worse for it.
DatabaseContent probe_database(const std::string& path);

// What the file of a connection that only looks at it holds.
DatabaseContent content_of(Connection& connection);

}  // namespace scorebridge::game
