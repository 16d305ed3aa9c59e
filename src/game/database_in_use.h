#pragma once

#include <string>

namespace scorebridge::game {

// What other programs are doing with a database file, as SQLite's locks on it
// show (db/sqlite_locks.h). Whatever cannot be told reads as Free.
enum class DatabaseUse {
  // Nothing that the run would wait on: no program, a reader of WAL mode
  // (every program that has the file open is one), or, for the old file, a
  // reader of a rollback journal mode.
  Free,
  // A read transaction of a rollback journal mode, which holds off every commit.
  Reading,
  // A write transaction, or a program that keeps the file to itself.
  Writing,
};

// Whether a program is writing the old database. No lock is taken, on the
// file or beside it, so that the check leaves the old file as it is.
DatabaseUse use_of_old_database(const std::string& path);

// Whether a program is writing the new database or reading it in a way that
// would hold off the run's commits. It takes no lock that outlives the call
// (on Windows, the locks it tries are given back at once).
DatabaseUse use_of_new_database(const std::string& path);

}  // namespace scorebridge::game
