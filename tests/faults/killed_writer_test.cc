// Another program that died in the middle of writing to the new database
// leaves a hot journal, which the next statement rolls back before it runs.
// If giving the lock back after that rollback fails, the statement fails
// without having run; if it fails after the statement's own commit, the
// statement's row is stored. execute must tell the two apart. The old
// database, read in place, is never rolled back: the read fails and the file
// and its journal stay as the writer left them.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "db/connection.h"
#include "db/look_connection.h"
#include "db/queries.h"
#include "faults/fault_vfs.h"
#include "game/pair_probe.h"
#include "support/test_db.h"

namespace scorebridge::testing {
namespace {

// Forks a writer that opens `path`, inserts `rows` rows in one transaction
// with a cache small enough that pages reach the file before the commit, and
// is killed before it commits.
void kill_writer_mid_transaction(const std::string& path, int rows) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    sqlite3* db = nullptr;
    const std::string sql =
        "PRAGMA cache_size=1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
        "FROM n WHERE i < " +
        std::to_string(rows) + ") INSERT INTO scores SELECT printf('%0200d', i), i FROM n";
    const bool written = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                         sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const char state = written ? 'w' : 'x';
    (void)!write(ready[1], &state, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_EQ(state, 'w') << "the writer could not write";
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(std::filesystem::exists(path + "-journal")) << "no journal was left";
}

TEST(KilledWriter, UnlockFailureCountsOnlyAStoredRow) {
  FaultVfs& vfs = fault_vfs();
  bool lost_before_running = false;
  bool stored_despite_failure = false;
  for (std::int64_t k = 1;; ++k) {
    TempDir dir;
    const std::string path = dir.file("new.db");
    TestDb(path).exec("CREATE TABLE scores (chart_hash TEXT, timestamp INTEGER)");
    auto connection = db::Connection::open(path);
    ASSERT_TRUE(connection);
    // As in a run, the connection has already stored a row: SQLite's count of
    // changed rows still says 1 when the next statement fails.
    ASSERT_EQ(db::execute(*connection, "INSERT INTO scores VALUES ('hashA', 1)"), 1);
    kill_writer_mid_transaction(path, 2000);

    vfs.arm(Fault::IoError, k, false, FaultVfs::Op::Unlock);
    const auto inserted = db::execute(*connection, "INSERT INTO scores VALUES ('hashB', 2)");
    vfs.disarm();
    if (vfs.failures() == 0) break;
    ASSERT_TRUE(connection->close());

    TestDb check(path);
    EXPECT_EQ(check.value("PRAGMA integrity_check"), "ok");
    const std::string stored = check.value("SELECT group_concat(chart_hash) FROM scores");
    if (inserted) {
      EXPECT_EQ(*inserted, 1) << "k = " << k;
      EXPECT_EQ(stored, "hashA,hashB") << "k = " << k << ": reported stored";
      stored_despite_failure = true;
    } else {
      EXPECT_EQ(inserted.error().description(),
                R"(SqliteFailure(SystemIOFailure (extended code 2058), "disk I/O error"))")
          << "k = " << k;
      EXPECT_EQ(stored, "hashA") << "k = " << k << ": reported lost";
      lost_before_running = true;
    }
  }
  EXPECT_TRUE(lost_before_running) << "no unlock of the rollback failed";
  EXPECT_TRUE(stored_despite_failure) << "no unlock after the commit failed";
}

TEST(KilledWriter, OldDatabaseReadInPlaceIsNeitherRolledBackNorRead) {
  TempDir dir;
  const std::string path = dir.file("old.db");
  TestDb(path).exec("CREATE TABLE scores (chart_hash TEXT, timestamp INTEGER)");
  kill_writer_mid_transaction(path, 2000);
  const std::string file_before = file_bytes(path);
  const std::string journal_before = file_bytes(path + "-journal");

  EXPECT_EQ(game::probe_old_database(path).content, game::DatabaseContent::Interrupted);
  auto reader = db::read_in_place(path);
  ASSERT_TRUE(reader) << reader.error().description();
  const auto rows = db::lookup<std::int64_t>(*reader, "SELECT count(*) FROM scores");
  ASSERT_FALSE(rows);
  EXPECT_EQ(
      rows.error().description(),
      R"(SqliteFailure(ReadOnly (extended code 776), "attempt to write a readonly database"))");
  ASSERT_TRUE(reader->close());

  EXPECT_EQ(file_bytes(path), file_before);
  EXPECT_EQ(file_bytes(path + "-journal"), journal_before);
}

}  // namespace
}  // namespace scorebridge::testing
