// The two ways of opening a file that must stay as it was: a look, which takes
// no lock and never waits, and a read in place, which takes the file's shared
// lock while it reads, as any reader of a rollback-journal file does, so that
// a writer in that mode can neither change pages under it nor be read
// half-way through a commit.

#include "db/look_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "db/queries.h"
#include "support/test_db.h"

namespace scorebridge::db {
namespace {

using testing::TempDir;
using testing::TestDb;

struct OpenCase {
  const char* name;
  std::function<Result<Connection>(const std::string&)> open;
  // Whether a writer must wait for the reader's reads to end.
  bool holds_off_writers;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class ReaderAndWriter : public ::testing::TestWithParam<OpenCase> {};

// A game that writes its rollback-journal file during the run: its commit
// needs every reader gone.
TEST_P(ReaderAndWriter, ACommitWaitsForTheReadsOfAReaderInPlaceOnly) {
  TempDir dir;
  const std::string path = dir.file("game.db");
  TestDb writer(path);
  writer.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3)");
  auto reader = GetParam().open(path);
  ASSERT_TRUE(reader) << reader.error().description();
  auto statement = prepare(*reader, "SELECT x FROM t");
  ASSERT_TRUE(statement);
  auto rows = start(std::move(*statement));
  ASSERT_TRUE(rows);
  auto first = rows->next();
  ASSERT_TRUE(first && *first);

  ASSERT_EQ(sqlite3_busy_timeout(writer.handle(), 0), SQLITE_OK);
  writer.exec("BEGIN IMMEDIATE; INSERT INTO t VALUES (4)");
  const int committed = sqlite3_exec(writer.handle(), "COMMIT", nullptr, nullptr, nullptr);
  EXPECT_EQ(committed, GetParam().holds_off_writers ? SQLITE_BUSY : SQLITE_OK);
  if (committed != SQLITE_OK) {
    // Once the reads are over, the commit goes through.
    while (true) {
      auto row = rows->next();
      ASSERT_TRUE(row);
      if (!*row) break;
    }
    EXPECT_EQ(sqlite3_exec(writer.handle(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  EXPECT_EQ(writer.value("SELECT count(*) FROM t"), "4");
}

// A reader in place that starts while the writer holds the file waits for the
// commit and reads what it wrote; a look reads the file as it lies, at once.
TEST_P(ReaderAndWriter, AReadInPlaceWaitsForACommitInProgress) {
  TempDir dir;
  const std::string path = dir.file("game.db");
  TestDb writer(path);
  writer.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1)");
  auto reader = GetParam().open(path);
  ASSERT_TRUE(reader) << reader.error().description();
  writer.exec("BEGIN EXCLUSIVE; UPDATE t SET x = 2");
  std::thread commit([&writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writer.exec("COMMIT");
  });
  const auto x = lookup<std::int64_t>(*reader, "SELECT x FROM t");
  commit.join();
  ASSERT_TRUE(x) << x.error().description();
  EXPECT_EQ(*x, GetParam().holds_off_writers ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Opens, ReaderAndWriter,
                         ::testing::Values(OpenCase{"ReadInPlace", read_in_place, true},
                                           OpenCase{"Look", look_at, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Whatever the lock, nothing is ever written: not even a lock that a writer
// would need is granted.
TEST(ReadInPlace, RefusesEveryWrite) {
  TempDir dir;
  const std::string path = dir.file("game.db");
  TestDb(path).exec("CREATE TABLE t(x); INSERT INTO t VALUES (1)");
  const std::string before = testing::file_bytes(path);
  auto reader = read_in_place(path);
  ASSERT_TRUE(reader) << reader.error().description();
  for (const char* sql : {"INSERT INTO t VALUES (2)", "BEGIN IMMEDIATE", "PRAGMA user_version = 3",
                          "CREATE TEMP TABLE u(y)"}) {
    SCOPED_TRACE(sql);
    const auto wrote = execute(*reader, sql);
    EXPECT_FALSE(wrote);
    (void)execute(*reader, "ROLLBACK");
  }
  EXPECT_EQ(lookup<std::int64_t>(*reader, "SELECT count(*) FROM t"), 1);
  EXPECT_TRUE(reader->close());
  EXPECT_EQ(testing::file_bytes(path), before);
}

}  // namespace
}  // namespace scorebridge::db
