#include "db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "connection_fixture.h"
#include "db/queries.h"
#include "db/statement.h"

namespace scorebridge::db {
namespace {

using testing::TempDir;
using testing::TestDb;

TEST(Open, EmptyFileOpensAsAnEmptyDatabase) {
  TempDir dir;
  const std::string path = dir.file("fresh.db");
  std::ofstream{path};
  auto connection = Connection::open(path);
  ASSERT_TRUE(connection) << connection.error().description();

  auto missing = execute(*connection, "SELECT * FROM x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().description(),
            R"(SqliteFailure(Unknown (extended code 1), "no such table: x"))");
}

TEST(Open, PathThatCannotBeOpenedNamesThePath) {
  TempDir dir;
  const std::string paths[] = {
      // A file that is gone is not made again, empty, in its place.
      dir.file("gone.db"),
      dir.file("no-such-folder/old.db"),
      dir.path(),
      // Read up to the NUL, it would name another file, which SQLite would create.
      dir.file("old.db") + std::string(1, '\0') + ".bak",
  };
  for (const std::string& path : paths) {
    auto connection = Connection::open(path);
    ASSERT_FALSE(connection) << path;
    const auto* failure = connection.error().as<SqliteFailure>();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(result_code_name(failure->extended_code), "CannotOpen");
    EXPECT_EQ(connection.error().message(), "unable to open database file: " + path);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Open, FileThatIsNoDatabaseFailsAtTheFirstStatement) {
  TempDir dir;
  const std::string path = dir.file("notes.db");
  std::ofstream(path) << std::string(2048, 'x');
  auto connection = Connection::open(path);
  // SQLite reads the file's header only when a statement needs it, so opening succeeds even on
  // 2048 bytes of 'x'.
  ASSERT_TRUE(connection) << connection.error().description();

  auto read = lookup<std::int32_t>(*connection, "SELECT count(*) FROM sqlite_master");
  ASSERT_FALSE(read);
  const auto* failure = read.error().as<SqliteFailure>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(result_code_name(failure->extended_code), "NotADatabase");
  EXPECT_EQ(read.error().message(), "file is not a database");
  // The refused file must keep its contents byte for byte.
  EXPECT_EQ(testing::file_bytes(path), std::string(2048, 'x'));
}

TEST(Open, ReadsUriNames) {
  TempDir dir;
  const std::string path = dir.file("scores.db");
  // The table has to exist beforehand: a read-only connection cannot create it, and without it the
  // INSERT would fail with "no such table" instead of ReadOnly.
  TestDb(path).exec("CREATE TABLE t(x)");

  auto connection = Connection::open("file:" + path + "?mode=ro");
  ASSERT_TRUE(connection) << connection.error().description();
  auto write = execute(*connection, "INSERT INTO t VALUES(1)");
  ASSERT_FALSE(write);
  EXPECT_EQ(result_code_name(write.error().as<SqliteFailure>()->extended_code), "ReadOnly");
}

TEST_F(ConnectionTest, WaitsFiveSecondsOnALockAndHasNoMutexOfItsOwn) {
  EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "PRAGMA busy_timeout")), "= 5000");
  EXPECT_EQ(sqlite3_db_mutex(testing::raw_handle(connection_)), nullptr);
}

TEST_F(ConnectionTest, ReportsExtendedResultCodes) {
  raw_.exec("CREATE TABLE u(k UNIQUE)");
  ASSERT_TRUE(execute(connection_, "INSERT INTO u VALUES(1)"));
  auto again = execute(connection_, "INSERT INTO u VALUES(1)");
  ASSERT_FALSE(again);
  // 2067 is 8 * 256 + 19: the low byte is the primary code for a constraint, and the rest narrows
  // it to UNIQUE. Without extended codes this would read 19.
  EXPECT_EQ(
      again.error().description(),
      R"(SqliteFailure(ConstraintViolation (extended code 2067), "UNIQUE constraint failed: u.k"))");
  EXPECT_EQ(raw_.value("SELECT count(*) FROM u"), "1");
}

TEST_F(ConnectionTest, FailedCloseLeavesTheConnectionOpenAndUsable) {
  // Held in an optional so that the test can finalize the statement at a chosen point, between the
  // close that must fail and the one that must succeed.
  std::optional<Statement> pending = prepare(connection_, "SELECT 1").value();

  auto closed = connection_.close();
  ASSERT_FALSE(closed);
  EXPECT_EQ(
      closed.error().description(),
      R"(SqliteFailure(DatabaseBusy (extended code 5), "unable to close due to unfinalized statements or unfinished backups"))");
  EXPECT_TRUE(connection_.is_open());
  EXPECT_EQ(outcome(lookup<std::int32_t>(connection_, "SELECT 7")), "= 7");

  pending.reset();
  EXPECT_TRUE(connection_.close());
  EXPECT_FALSE(connection_.is_open());
  // Closing a closed connection counts as success, which the fixture's TearDown relies on after
  // this test.
  EXPECT_TRUE(connection_.close());
}

// The writing connection's settings: a 64 MiB page cache and one sync a
// commit, in WAL mode for the connection's life, which closing ends: the file
// is marked for the rollback journal again and nothing stays beside it. A
// file in WAL mode stays in it, header and all, and a second connection sees
// each row once it is committed.
TEST(DurableCommits, WalModeForTheConnectionOnly) {
  for (const bool wal : {false, true}) {
    SCOPED_TRACE(wal ? "WAL" : "rollback journal");
    TempDir dir;
    const std::string path = dir.file("new.db");
    {
      TestDb raw(path);
      if (wal) raw.value("PRAGMA journal_mode = WAL");
      raw.exec("CREATE TABLE scores (chart_hash TEXT, timestamp INTEGER)");
    }
    const auto header_mode = [&] { return testing::file_bytes(path).substr(18, 2); };
    const std::string header_before = header_mode();
    auto connection = Connection::open(path);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->make_commits_durable());
    EXPECT_EQ(lookup<std::int32_t>(*connection, "PRAGMA cache_size"), -65536);
    // Until the first write, not a byte of the file changes.
    EXPECT_EQ(header_mode(), header_before);
    EXPECT_FALSE(std::filesystem::exists(path + "-scorebridge"));
    ASSERT_TRUE(execute(*connection, "INSERT INTO scores VALUES ('hashA', 1)"));
    EXPECT_EQ(lookup<std::int32_t>(*connection, "PRAGMA synchronous"), 2);
    EXPECT_EQ(lookup<std::string>(*connection, "PRAGMA journal_mode"), "wal");
    EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
    {
      auto reader = Connection::open(path);
      ASSERT_TRUE(reader);
      EXPECT_EQ(lookup<std::int32_t>(*reader, "SELECT count(*) FROM scores"), 1);
    }
    ASSERT_TRUE(connection->close());
    for (const char* suffix : {"-wal", "-shm", "-journal", "-scorebridge"}) {
      EXPECT_FALSE(std::filesystem::exists(path + suffix)) << suffix;
    }
    EXPECT_EQ(header_mode(), header_before);
    EXPECT_EQ(TestDb(path).value("SELECT count(*) FROM scores"), "1");
  }
}

// Another connection that holds the file past the wait fails the first
// write, as it would fail the write itself, and leaves the file as it was; the
// next write takes it into WAL mode.
TEST(DurableCommits, LockHeldPastTheWaitFailsOnlyThatWrite) {
  TempDir dir;
  const std::string path = dir.file("new.db");
  TestDb raw(path);
  raw.exec("CREATE TABLE scores (chart_hash TEXT, timestamp INTEGER); BEGIN; SELECT * FROM scores");
  const std::string before = testing::file_bytes(path);
  auto connection = Connection::open(path);
  ASSERT_TRUE(connection);
  ASSERT_EQ(sqlite3_busy_timeout(testing::raw_handle(*connection), 50), SQLITE_OK);
  ASSERT_TRUE(connection->make_commits_durable());
  const auto inserted = execute(*connection, "INSERT INTO scores VALUES ('hashA', 1)");
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error().message(), "database is locked");
  EXPECT_EQ(testing::file_bytes(path), before);
  raw.exec("COMMIT");
  ASSERT_TRUE(execute(*connection, "INSERT INTO scores VALUES ('hashA', 1)"));
  EXPECT_EQ(lookup<std::string>(*connection, "PRAGMA journal_mode"), "wal");
  ASSERT_TRUE(connection->close());
  for (const char* suffix : {"-wal", "-shm", "-journal", "-scorebridge"}) {
    EXPECT_FALSE(std::filesystem::exists(path + suffix)) << suffix;
  }
  EXPECT_EQ(testing::file_bytes(path).substr(18, 2), std::string("\x01\x01"));
}

#ifndef _WIN32
// A rollback journal's transaction fails once the file's name no longer leads
// to the file (moved, deleted, its drive detached); in WAL mode too, whose
// transactions open no file by that name.
TEST(DurableCommits, FileMovedAwayIsWrittenNoMore) {
  TempDir dir;
  const std::string path = dir.file("new.db");
  TestDb(path).exec("CREATE TABLE scores (chart_hash TEXT, timestamp INTEGER)");
  auto connection = Connection::open(path);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->make_commits_durable());
  ASSERT_TRUE(execute(*connection, "INSERT INTO scores VALUES ('hashA', 1)"));
  ASSERT_EQ(lookup<std::string>(*connection, "PRAGMA journal_mode"), "wal");
  std::filesystem::rename(path, dir.file("moved.db"));
  const auto inserted = execute(*connection, "INSERT INTO scores VALUES ('hashB', 2)");
  ASSERT_FALSE(inserted);
  EXPECT_EQ(
      inserted.error().description(),
      R"(SqliteFailure(ReadOnly (extended code 1032), "attempt to write a readonly database"))");
}
#endif

// Discarding a connection that cannot be closed says nothing: whoever must
// hear of a failed close closes it first. Its handle goes with its last
// statement.
TEST(Release, ClosesSilentlyAndLeaksNoHandle) {
  TempDir dir;
  TestDb{dir.file("a.db")};
  const auto memory_before = sqlite3_memory_used();
  ::testing::internal::CaptureStderr();
  {
    std::optional<Connection> connection = Connection::open(dir.file("a.db")).value();
    Statement pending = prepare(*connection, "SELECT 1").value();
    connection.reset();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(sqlite3_memory_used(), memory_before);
}

}  // namespace
}  // namespace scorebridge::db
