#pragma once

// Included by the access layer's own sources only, and by the tests' one way
// to a connection's handle (tests/support/connection_handle.h): outside src/db
// a connection is opened, used through the layer's operations and closed, and
// its handle is out of reach.

#include "db/connection.h"

struct sqlite3;

namespace scorebridge::db {

// The layer's way into a Connection, kept in one place.
class ConnectionAccess {
 public:
  static sqlite3* handle(const Connection& connection) { return connection.db_; }
};

}  // namespace scorebridge::db
