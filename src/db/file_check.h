#pragma once

#include <string>

namespace scorebridge::db {

// What a look at a database file finds of it as a whole, for telling a player
// what happened to a file after it failed, without claiming a damage that is
// not there.
enum class FileCheck {
  // It cannot be opened or read: its drive is gone, or the file is.
  unreadable,
  // It reads, and SQLite finds faults in it.
  damaged,
  // It reads, and it is no SQLite database: damaged from its first page, or
  // another file in its place.
  not_a_database,
  // It reads, and SQLite finds no fault in it.
  sound,
  // The look could not tell (another program holds it, memory ran out, a
  // change left unfinished waits to be played back).
  unknown,
};

// Looks at the file at `path` through the look-only layer (nothing is written
// and no lock is taken) and runs SQLite's quick check over it.
FileCheck check_file(const std::string& path);

}  // namespace scorebridge::db
