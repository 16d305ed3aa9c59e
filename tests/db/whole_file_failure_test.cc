/*
 * Checks is_whole_file_failure, which tells errors that concern the whole database file from those
 * of a single item. It is asked in three ways: with errors built from bare SQLite codes, with
 * errors that carry no such code, and with errors that SQLite gives on a real file. For the last,
 * a case first does something to a small database that is already open, then makes one write that
 * must fail; both the family of the code and the answer are compared.
 */
#include "db/whole_file_failure.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/queries.h"
#include "support/test_db.h"

namespace scorebridge::db {
namespace {

// One code and the answer expected for it. The name becomes part of the test's name, so it must be
// unique and free of spaces and dashes.
struct CodeCase {
  const char* name;
  int code;
  bool whole_file;
};

// GoogleTest finds this through the type's namespace, so it must stay beside CodeCase for a
// failing case to be shown by name.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class WholeFileFailureByCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(WholeFileFailureByCode, IsDecidedByTheCodesFamily) {
  // SQLite keeps the primary code in the low byte of an extended one: SQLITE_IOERR | (33 << 8) is
  // 10 + 8448 = 8458, and 8458 & 255 is 10 again. Plain and extended codes of one family must get
  // the same answer.
  const DatabaseError error(SqliteFailure{GetParam().code, "message"});
  EXPECT_EQ(is_whole_file_failure(error), GetParam().whole_file)
      << "extended code " << GetParam().code;
}

// Extended codes that an older SQLite may not name are spelled out.
INSTANTIATE_TEST_SUITE_P(
    Codes, WholeFileFailureByCode,
    ::testing::Values(
        CodeCase{"IoErr", SQLITE_IOERR, true}, CodeCase{"IoErrRead", SQLITE_IOERR_READ, true},
        CodeCase{"IoErrShortRead", SQLITE_IOERR_SHORT_READ, true},
        CodeCase{"IoErrWrite", SQLITE_IOERR_WRITE, true},
        CodeCase{"IoErrFsync", SQLITE_IOERR_FSYNC, true},
        CodeCase{"IoErrTruncate", SQLITE_IOERR_TRUNCATE, true},
        CodeCase{"IoErrLock", SQLITE_IOERR_LOCK, true},
        CodeCase{"IoErrUnlock", SQLITE_IOERR_UNLOCK, true},
        CodeCase{"IoErrDelete", SQLITE_IOERR_DELETE, true},
        CodeCase{"IoErrCorruptFs", SQLITE_IOERR | (33 << 8), true},
        CodeCase{"CantOpen", SQLITE_CANTOPEN, true},
        CodeCase{"CantOpenIsDir", SQLITE_CANTOPEN_ISDIR, true},
        CodeCase{"ReadOnly", SQLITE_READONLY, true},
        CodeCase{"ReadOnlyDbMoved", SQLITE_READONLY_DBMOVED, true},
        CodeCase{"ReadOnlyRollback", SQLITE_READONLY_ROLLBACK, true},
        CodeCase{"ReadOnlyCantLock", SQLITE_READONLY_CANTLOCK, true},
        CodeCase{"ReadOnlyDirectory", SQLITE_READONLY | (6 << 8), true},
        CodeCase{"Full", SQLITE_FULL, true}, CodeCase{"Corrupt", SQLITE_CORRUPT, true},
        CodeCase{"CorruptIndex", SQLITE_CORRUPT | (3 << 8), true},
        CodeCase{"NotADb", SQLITE_NOTADB, true}, CodeCase{"Perm", SQLITE_PERM, true},
        CodeCase{"NoLfs", SQLITE_NOLFS, true},
        // One item's failures: the run reports the item and goes on.
        CodeCase{"Busy", SQLITE_BUSY, false}, CodeCase{"BusyRecovery", SQLITE_BUSY_RECOVERY, false},
        CodeCase{"BusySnapshot", SQLITE_BUSY_SNAPSHOT, false},
        CodeCase{"BusyTimeout", SQLITE_BUSY | (3 << 8), false},
        CodeCase{"Locked", SQLITE_LOCKED, false},
        CodeCase{"LockedSharedCache", SQLITE_LOCKED_SHAREDCACHE, false},
        CodeCase{"Protocol", SQLITE_PROTOCOL, false},
        CodeCase{"ConstraintUnique", SQLITE_CONSTRAINT_UNIQUE, false},
        CodeCase{"ConstraintTrigger", SQLITE_CONSTRAINT_TRIGGER, false},
        CodeCase{"Error", SQLITE_ERROR, false}, CodeCase{"Schema", SQLITE_SCHEMA, false},
        CodeCase{"Mismatch", SQLITE_MISMATCH, false}, CodeCase{"TooBig", SQLITE_TOOBIG, false},
        CodeCase{"Range", SQLITE_RANGE, false}, CodeCase{"NoMem", SQLITE_NOMEM, false},
        CodeCase{"Interrupt", SQLITE_INTERRUPT, false}, CodeCase{"Abort", SQLITE_ABORT, false},
        CodeCase{"Misuse", SQLITE_MISUSE, false}, CodeCase{"Internal", SQLITE_INTERNAL, false},
        CodeCase{"Auth", SQLITE_AUTH, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WholeFileFailure, IsNeverAFailureOfAValue) {
  // None of these holds a SQLite result code: they tell of a result that did not fit the call, not
  // of a file that failed.
  const DatabaseError errors[] = {
      DatabaseError(QueryReturnedNoRows{}),
      DatabaseError(InvalidColumnType{0, "hash", StoredType::Null}),
      DatabaseError(IntegralValueOutOfRange{0, -1}),
      DatabaseError(FromSqlConversionFailure{0, StoredType::Text, {}}),
      DatabaseError(ExecuteReturnedResults{}),
  };
  for (const DatabaseError& error : errors) {
    EXPECT_FALSE(is_whole_file_failure(error)) << error.description();
  }
}

// What SQLite itself hands back when a file fails in these ways, on a real file.
struct RealCase {
  const char* name;
  // Done to the file and the connection before the write; `other` may keep a
  // connection of another program open until the write is over.
  void (*befall)(const std::string& path, Connection& connection,
                 std::unique_ptr<testing::TestDb>& other);
  const char* write;
  // The family that SQLite's code names, so that each case shows its fault.
  const char* family;
  bool whole_file;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

// Pages count from 1, so page 2 covers bytes 4096 to 8191; this fits only a file with 4096-byte
// pages. Opening for reading and writing keeps the rest of the file, where writing alone would
// empty it.
void overwrite_page(const std::string& path, long page, char byte) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * 4096);
  file << std::string(4096, byte);
}

class WholeFileFailureOnAFile : public ::testing::TestWithParam<RealCase> {};

TEST_P(WholeFileFailureOnAFile, IsToldFromAnItemsOwnFailure) {
  testing::TempDir dir;
  const std::string path = dir.file("new.db");
  {
    testing::TestDb db(path);
    // The page size must be set before the first table is made to take effect, and overwrite_page
    // relies on it. The block closes this connection before the one under test opens the file.
    db.exec(
        "PRAGMA page_size = 4096; CREATE TABLE scores (hash TEXT UNIQUE, timestamp INTEGER);"
        "INSERT INTO scores VALUES ('a', 1)");
  }
  auto connection = Connection::open(path);
  ASSERT_TRUE(connection) << connection.error().description();
  // A lock that another program holds is waited for only briefly here.
  sqlite3_busy_timeout(connection->handle(), 10);
  std::unique_ptr<testing::TestDb> other;
  // An ASSERT that fails inside befall leaves only befall: the failure is recorded, but the test
  // goes on to the write.
  GetParam().befall(path, *connection, other);

  const auto written = execute(*connection, GetParam().write);
  ASSERT_FALSE(written) << "the write went through";
  const auto* failure = written.error().as<SqliteFailure>();
  ASSERT_NE(failure, nullptr) << written.error().description();
  EXPECT_EQ(result_code_name(failure->extended_code), GetParam().family)
      << written.error().description();
  EXPECT_EQ(is_whole_file_failure(written.error()), GetParam().whole_file)
      << written.error().description();
  (void)execute(*connection, "ROLLBACK");
  (void)connection->close();
}

// The key 'b' is not in the table yet, so the UNIQUE column cannot be what refuses this row.
const char* const kInsert = "INSERT INTO scores VALUES ('b', 2)";

std::vector<RealCase> real_cases() {
  // SQLite does not set max_page_count below the pages a file already has, so asking for 1 in the
  // first case freezes the file at its present size. Its insert then needs room: 2000 random bytes
  // in hex are 4000 characters, nearly a whole page, which does not fit beside the row already
  // there. The lambdas capture nothing, as befall is a plain function pointer.
  std::vector<RealCase> cases = {
      RealCase{"FullAtItsLimit",
               [](const std::string&, Connection& c, auto&) {
                 // Held to the pages it has.
                 ASSERT_TRUE(lookup<std::int64_t>(c, "PRAGMA max_page_count = 1"));
               },
               "INSERT INTO scores SELECT hex(randomblob(2000)), 3", "DiskFull", true},
      RealCase{"Damaged",
               [](const std::string& path, Connection&, auto&) { overwrite_page(path, 2, '\x7f'); },
               "INSERT INTO scores VALUES ('a', 2)", "DatabaseCorrupt", true},
      RealCase{"NoLongerADatabase",
               [](const std::string& path, Connection&, auto&) { overwrite_page(path, 1, 'x'); },
               kInsert, "NotADatabase", true},
      RealCase{"RefusedByAConstraint", [](const std::string&, Connection&, auto&) {},
               "INSERT INTO scores VALUES ('a', 2)", "ConstraintViolation", false},
      RealCase{"LockedByAnother",
               [](const std::string& path, Connection&, auto& other) {
                 other = std::make_unique<testing::TestDb>(path);
                 // The lock lasts as long as `other`, which the test holds past the write. That
                 // write waits its 10 ms, then gives up as busy.
                 other->exec("BEGIN EXCLUSIVE");
               },
               kInsert, "DatabaseBusy", false},
      RealCase{"NoSuchTable", [](const std::string&, Connection&, auto&) {},
               "INSERT INTO charts VALUES (1)", "Unknown", false},
  };
#ifndef _WIN32
  // A file open for writing can be moved away only where POSIX rules; SQLite
  // notices it there at the next write.
  cases.push_back(RealCase{"MovedAway",
                           [](const std::string& path, Connection& c, auto&) {
                             // The query reads the file while it still has its name, so the rename
                             // meets a connection already in use. The open handle follows the file
                             // to its new name, and a write through it would no longer reach
                             // `path`.
                             ASSERT_TRUE(lookup<std::int64_t>(c, "SELECT count(*) FROM scores"));
                             std::filesystem::rename(path, path + ".moved");
                           },
                           kInsert, "ReadOnly", true});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeFileFailureOnAFile, ::testing::ValuesIn(real_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::db
