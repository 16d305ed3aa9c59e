#pragma once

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

// What the file of a connection that only looks at it (db/look_connection.h)
// holds. Only the tables and columns that tell the layouts apart are looked
// for; a file that lacks any other is not the worse for it.
DatabaseContent content_of(Connection& connection);

}  // namespace scorebridge::game
