#pragma once

#include <string>

#include "db/connection.h"
#include "db/result.h"

namespace scorebridge::db {

// A connection that only looks at the file at `path` (a file-system path, not
// a URI): see Connection::open_to_look. The name reaches the file system byte
// for byte, whatever SQLite's URI syntax would make of it.
Result<Connection> look_at(const std::string& path);

// A connection that reads the file at `path` (a file-system path) through the
// same layer and by the same name as look_at, taking the file's shared lock
// while it reads: see Connection::open_to_read. What a look saw, this reads.
Result<Connection> read_in_place(const std::string& path);

// Interrupts the connection's statements once this thread's LookDeadline
// (db/look_deadline.h), if it has one, has passed.
void watch_look_deadline(Connection& connection);

// Adds the file at `path` to a look-only connection as the schema `schema`,
// looked at in the same way.
Result<void> attach_to_look(Connection& connection, const std::string& path,
                            const std::string& schema);

}  // namespace scorebridge::db
