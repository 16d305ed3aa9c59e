#pragma once

#include "db/database_error.h"

namespace scorebridge::db {

// How far the failure of a statement reaches beyond the statement itself.
enum class FailureReach {
  // This statement only: a refused constraint, a value that cannot be read, a
  // statement the file's tables do not fit.
  item,
  // Another program held the file for longer than the busy wait: the next
  // statement would wait as long and most likely fail alike.
  lock,
  // Memory ran out: the next statement has no more to work with.
  memory,
  // The file as a whole can no longer be opened, read or written: an I/O
  // error, a file that cannot be opened, one that has become read-only or
  // been moved away, a full disk, a damaged file; a file not opened because
  // it changed since it was checked.
  whole_file,
};

FailureReach reach_of(const DatabaseError& error);

// What a whole-file failure is, as far as a player can act on it.
enum class WholeFileKind {
  full,       // the disk or the file system has no room for it
  read_only,  // it, its folder or its drive can no longer be written by this account
  other,      // it could not be opened, read or written, or a read found it damaged
};
WholeFileKind whole_file_kind(const DatabaseError& error);

inline bool is_whole_file_failure(const DatabaseError& error) {
  return reach_of(error) == FailureReach::whole_file;
}

}  // namespace scorebridge::db
