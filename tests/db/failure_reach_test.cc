#include "db/failure_reach.h"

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
#include "support/connection_handle.h"
#include "support/test_db.h"

namespace scorebridge::db {
namespace {

struct CodeCase {
  const char* name;
  int code;
  FailureReach reach;
};

constexpr FailureReach kItem = FailureReach::item;
constexpr FailureReach kLock = FailureReach::lock;
constexpr FailureReach kMemory = FailureReach::memory;
constexpr FailureReach kWholeFile = FailureReach::whole_file;

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class FailureReachByCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FailureReachByCode, IsDecidedByTheCodesFamily) {
  const DatabaseError error(SqliteFailure{GetParam().code, "message"});
  EXPECT_EQ(reach_of(error), GetParam().reach) << "extended code " << GetParam().code;
}

// Extended codes that an older SQLite may not name are spelled out.
INSTANTIATE_TEST_SUITE_P(
    Codes, FailureReachByCode,
    ::testing::Values(
        CodeCase{"IoErr", SQLITE_IOERR, kWholeFile},
        CodeCase{"IoErrRead", SQLITE_IOERR_READ, kWholeFile},
        CodeCase{"IoErrShortRead", SQLITE_IOERR_SHORT_READ, kWholeFile},
        CodeCase{"IoErrWrite", SQLITE_IOERR_WRITE, kWholeFile},
        CodeCase{"IoErrFsync", SQLITE_IOERR_FSYNC, kWholeFile},
        CodeCase{"IoErrTruncate", SQLITE_IOERR_TRUNCATE, kWholeFile},
        CodeCase{"IoErrLock", SQLITE_IOERR_LOCK, kWholeFile},
        CodeCase{"IoErrUnlock", SQLITE_IOERR_UNLOCK, kWholeFile},
        CodeCase{"IoErrDelete", SQLITE_IOERR_DELETE, kWholeFile},
        CodeCase{"IoErrCorruptFs", SQLITE_IOERR | (33 << 8), kWholeFile},
        CodeCase{"CantOpen", SQLITE_CANTOPEN, kWholeFile},
        CodeCase{"CantOpenIsDir", SQLITE_CANTOPEN_ISDIR, kWholeFile},
        CodeCase{"ReadOnly", SQLITE_READONLY, kWholeFile},
        CodeCase{"ReadOnlyDbMoved", SQLITE_READONLY_DBMOVED, kWholeFile},
        CodeCase{"ReadOnlyRollback", SQLITE_READONLY_ROLLBACK, kWholeFile},
        CodeCase{"ReadOnlyCantLock", SQLITE_READONLY_CANTLOCK, kWholeFile},
        CodeCase{"ReadOnlyDirectory", SQLITE_READONLY | (6 << 8), kWholeFile},
        CodeCase{"Full", SQLITE_FULL, kWholeFile}, CodeCase{"Corrupt", SQLITE_CORRUPT, kWholeFile},
        CodeCase{"CorruptIndex", SQLITE_CORRUPT | (3 << 8), kWholeFile},
        CodeCase{"NotADb", SQLITE_NOTADB, kWholeFile}, CodeCase{"Perm", SQLITE_PERM, kWholeFile},
        CodeCase{"NoLfs", SQLITE_NOLFS, kWholeFile},
        // Another program's lock held past the busy wait, memory run out: the run
        // stops on them too, whichever file they come from.
        CodeCase{"Busy", SQLITE_BUSY, kLock}, CodeCase{"BusyRecovery", SQLITE_BUSY_RECOVERY, kLock},
        CodeCase{"BusySnapshot", SQLITE_BUSY_SNAPSHOT, kLock},
        CodeCase{"BusyTimeout", SQLITE_BUSY | (3 << 8), kLock},
        CodeCase{"NoMem", SQLITE_NOMEM, kMemory},
        CodeCase{"IoErrNoMem", SQLITE_IOERR_NOMEM, kMemory},
        // One item's failures: the run reports the item and goes on.
        CodeCase{"Locked", SQLITE_LOCKED, kItem},
        CodeCase{"LockedSharedCache", SQLITE_LOCKED_SHAREDCACHE, kItem},
        CodeCase{"Protocol", SQLITE_PROTOCOL, kItem},
        CodeCase{"ConstraintUnique", SQLITE_CONSTRAINT_UNIQUE, kItem},
        CodeCase{"ConstraintTrigger", SQLITE_CONSTRAINT_TRIGGER, kItem},
        CodeCase{"Error", SQLITE_ERROR, kItem}, CodeCase{"Schema", SQLITE_SCHEMA, kItem},
        CodeCase{"Mismatch", SQLITE_MISMATCH, kItem}, CodeCase{"TooBig", SQLITE_TOOBIG, kItem},
        CodeCase{"Range", SQLITE_RANGE, kItem}, CodeCase{"Interrupt", SQLITE_INTERRUPT, kItem},
        CodeCase{"Abort", SQLITE_ABORT, kItem}, CodeCase{"Misuse", SQLITE_MISUSE, kItem},
        CodeCase{"Internal", SQLITE_INTERNAL, kItem}, CodeCase{"Auth", SQLITE_AUTH, kItem}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(FailureReach, OfAValueIsTheItemsOnly) {
  const DatabaseError errors[] = {
      DatabaseError(QueryReturnedNoRows{}),
      DatabaseError(InvalidColumnType{0, "hash", StoredType::Null}),
      DatabaseError(IntegralValueOutOfRange{0, -1}),
      DatabaseError(FromSqlConversionFailure{0, StoredType::Text, {}}),
      DatabaseError(ExecuteReturnedResults{}),
  };
  for (const DatabaseError& error : errors) {
    EXPECT_EQ(reach_of(error), kItem) << error.description();
  }
}

// A file not opened because it changed since its check is told apart from
// SQLite's own failures, and is one of the file as a whole all the same.
TEST(FailureReach, OfAFileChangedSinceItsCheckIsTheWholeFile) {
  const DatabaseError error(ChangedSinceCheck{"/old.db", "gone since it was picked"});
  EXPECT_EQ(error.as<SqliteFailure>(), nullptr);
  EXPECT_EQ(reach_of(error), kWholeFile);
  EXPECT_EQ(whole_file_kind(error), WholeFileKind::other);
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
  FailureReach reach;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

void overwrite_page(const std::string& path, long page, char byte) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * 4096);
  file << std::string(4096, byte);
}

class FailureReachOnAFile : public ::testing::TestWithParam<RealCase> {};

TEST_P(FailureReachOnAFile, IsToldFromAnItemsOwnFailure) {
  testing::TempDir dir;
  const std::string path = dir.file("new.db");
  {
    testing::TestDb db(path);
    db.exec(
        "PRAGMA page_size = 4096; CREATE TABLE scores (hash TEXT UNIQUE, timestamp INTEGER);"
        "INSERT INTO scores VALUES ('a', 1)");
  }
  auto connection = Connection::open(path);
  ASSERT_TRUE(connection) << connection.error().description();
  // A lock that another program holds is waited for only briefly here.
  sqlite3_busy_timeout(testing::raw_handle(*connection), 10);
  std::unique_ptr<testing::TestDb> other;
  GetParam().befall(path, *connection, other);

  const auto written = execute(*connection, GetParam().write);
  ASSERT_FALSE(written) << "the write went through";
  const auto* failure = written.error().as<SqliteFailure>();
  ASSERT_NE(failure, nullptr) << written.error().description();
  EXPECT_EQ(result_code_name(failure->extended_code), GetParam().family)
      << written.error().description();
  EXPECT_EQ(reach_of(written.error()), GetParam().reach) << written.error().description();
  (void)execute(*connection, "ROLLBACK");
  (void)connection->close();
}

const char* const kInsert = "INSERT INTO scores VALUES ('b', 2)";

std::vector<RealCase> real_cases() {
  std::vector<RealCase> cases = {
      RealCase{"FullAtItsLimit",
               [](const std::string&, Connection& c, auto&) {
                 // Held to the pages it has.
                 ASSERT_TRUE(lookup<std::int64_t>(c, "PRAGMA max_page_count = 1"));
               },
               "INSERT INTO scores SELECT hex(randomblob(2000)), 3", "DiskFull", kWholeFile},
      RealCase{"Damaged",
               [](const std::string& path, Connection&, auto&) { overwrite_page(path, 2, '\x7f'); },
               "INSERT INTO scores VALUES ('a', 2)", "DatabaseCorrupt", kWholeFile},
      RealCase{"NoLongerADatabase",
               [](const std::string& path, Connection&, auto&) { overwrite_page(path, 1, 'x'); },
               kInsert, "NotADatabase", kWholeFile},
      RealCase{"RefusedByAConstraint", [](const std::string&, Connection&, auto&) {},
               "INSERT INTO scores VALUES ('a', 2)", "ConstraintViolation", kItem},
      RealCase{"LockedByAnother",
               [](const std::string& path, Connection&, auto& other) {
                 other = std::make_unique<testing::TestDb>(path);
                 other->exec("BEGIN EXCLUSIVE");
               },
               kInsert, "DatabaseBusy", kLock},
      RealCase{"NoSuchTable", [](const std::string&, Connection&, auto&) {},
               "INSERT INTO charts VALUES (1)", "Unknown", kItem},
  };
#ifndef _WIN32
  // A file open for writing can be moved away only where POSIX rules; SQLite
  // notices it there at the next write.
  cases.push_back(RealCase{"MovedAway",
                           [](const std::string& path, Connection& c, auto&) {
                             ASSERT_TRUE(lookup<std::int64_t>(c, "SELECT count(*) FROM scores"));
                             std::filesystem::rename(path, path + ".moved");
                           },
                           kInsert, "ReadOnly", kWholeFile});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureReachOnAFile, ::testing::ValuesIn(real_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::db
