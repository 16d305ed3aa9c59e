#pragma once

#include <sqlite3.h>

#include <string>

#include "support/test_db.h"

namespace scorebridge::testing {

// A transaction of another process on a file, as the game holds one, from
// construction to release(): a write transaction (IMMEDIATE, EXCLUSIVE), or
// with "SHARED" a read transaction, under which no writer of a file in a
// rollback journal mode can commit.
class HeldTransaction {
 public:
  HeldTransaction(const std::string& path, const std::string& kind) : db_(path) {
    sqlite3_busy_timeout(db_.handle(), 10000);
    db_.exec("BEGIN " + (kind == "SHARED" ? std::string("DEFERRED") : kind));
    if (kind == "SHARED") db_.value("SELECT count(*) FROM sqlite_master");
  }
  void release() { db_.exec("COMMIT"); }

 private:
  TestDb db_;
};

}  // namespace scorebridge::testing
