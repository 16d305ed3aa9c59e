#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <type_traits>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/result.h"
#include "support/connection_handle.h"
#include "support/test_db.h"

namespace scorebridge::db {

// A connection on a fresh file in a temporary folder, plus a raw handle on the
// same file for building and inspecting it behind the code under test's back.
// Closing at the end proves that no operation of the test left a statement behind.
class ConnectionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    auto closed = connection_.close();
    EXPECT_TRUE(closed) << closed.error().description();
  }

  testing::TempDir dir_;
  std::string path_ = dir_.file("test.db");
  // First, as it makes the file, which the connection does not.
  testing::TestDb raw_{path_};
  Connection connection_ = Connection::open(path_).value();
};

// Registers fail_on(x, k) on `db`: yields x, but raises "fail_on hit {k}" when
// x equals k. A step that evaluates it fails in the middle of a result set.
inline void register_fail_on(sqlite3* db) {
  const auto fail_on = [](sqlite3_context* context, int, sqlite3_value** args) {
    const sqlite3_int64 k = sqlite3_value_int64(args[1]);
    if (sqlite3_value_int64(args[0]) == k) {
      sqlite3_result_error(context, ("fail_on hit " + std::to_string(k)).c_str(), -1);
    } else {
      sqlite3_result_value(context, args[0]);
    }
  };
  ASSERT_EQ(
      sqlite3_create_function(db, "fail_on", 2, SQLITE_UTF8, nullptr, fail_on, nullptr, nullptr),
      SQLITE_OK);
}

// How many statements of `db` are running: stepped, and neither reset nor finalized since.
inline int running_statements(sqlite3* db) {
  int running = 0;
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt != nullptr;
       stmt = sqlite3_next_stmt(db, stmt)) {
    if (sqlite3_stmt_busy(stmt)) ++running;
  }
  return running;
}

// "Kind: message", so that one expectation shows both.
inline std::string failure(const DatabaseError& error) {
  return std::string(error.kind_name()) + ": " + error.message();
}

// The failure, or "= value" for a success; of a Result, or of what its own
// operations (map, and_then) hand back.
template <class T>
std::string outcome(const tl::expected<T, DatabaseError>& result) {
  if (!result) return failure(result.error());
  if constexpr (std::is_same_v<T, std::string>) {
    return "= " + *result;
  } else if constexpr (std::is_same_v<T, double>) {
    char text[32];
    std::snprintf(text, sizeof text, "= %.17g", *result);
    return text;
  } else if constexpr (std::is_void_v<T>) {
    return "ok";
  } else {
    return "= " + std::to_string(*result);
  }
}

}  // namespace scorebridge::db
