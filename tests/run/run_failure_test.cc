// What ends a run, and what its Error: line says after the description: on
// real files in the states that a failure leaves them in, so that a file is
// told as damaged only when it is.
#include "run/run_failure.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "support/sentences.h"
#include "support/test_db.h"

namespace scorebridge {
namespace {

using testing::sentence;

constexpr RunDatabase kOld = RunDatabase::old_db;
constexpr RunDatabase kNew = RunDatabase::new_db;

// One row: a SQLite result code, primary or extended, met on one of the two databases, and whether
// it must end the run.
struct StopCase {
  const char* name;
  RunDatabase database;
  int code;
  bool stops;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name instead
// of dumping the struct's bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class RunStops : public ::testing::TestWithParam<StopCase> {};

// A result that tests false carries the failure that ends the run; one that tests true lets the
// run go on to its next item. The failure must name the database it was given, because advice_for
// chooses its sentence by that as well as by the code.
TEST_P(RunStops, OnWhatNoLaterItemCouldGetPast) {
  const db::DatabaseError error(db::SqliteFailure{GetParam().code, "message"});
  const auto stopped = stop_if_run_ends(GetParam().database, error);
  EXPECT_EQ(!stopped, GetParam().stops);
  if (!stopped) {
    EXPECT_EQ(stopped.error().database, GetParam().database);
  }
}

// The same code can end differently by database: SQLITE_IOERR_READ and SQLITE_CORRUPT stop the run
// on the new one but not on the old one, while a lock or a lack of memory stops it on either.
INSTANTIATE_TEST_SUITE_P(Cases, RunStops,
                         ::testing::Values(StopCase{"NewLocked", kNew, SQLITE_BUSY, true},
                                           StopCase{"OldLocked", kOld, SQLITE_BUSY, true},
                                           StopCase{"NewOutOfMemory", kNew, SQLITE_NOMEM, true},
                                           StopCase{"OldOutOfMemory", kOld, SQLITE_NOMEM, true},
                                           StopCase{"NewIoError", kNew, SQLITE_IOERR_READ, true},
                                           StopCase{"NewDamaged", kNew, SQLITE_CORRUPT, true},
                                           // A damaged backup gives what can be read of it.
                                           StopCase{"OldDamaged", kOld, SQLITE_CORRUPT, false},
                                           StopCase{"OldIoError", kOld, SQLITE_IOERR_READ, false},
                                           StopCase{"NewConstraint", kNew, SQLITE_CONSTRAINT_UNIQUE,
                                                    false},
                                           StopCase{"NewNoSuchTable", kNew, SQLITE_ERROR, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The new database's file as a failure may leave it.
enum class FileState { sound, missing, damaged, text };

// The code is what the run met, the file state is what is found afterwards. They vary
// independently, so a row can pair SQLITE_CORRUPT with a sound file.
struct AdviceCase {
  const char* name;
  RunDatabase database;
  int code;
  FileState file;
  // The sentence that follows the description, or "" for none.
  std::string said;
};

void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

class ErrorLineSays : public ::testing::TestWithParam<AdviceCase> {};

// Sound and damaged files start as the same database; the other two states return before one is
// made.
void make_file(const std::string& path, FileState state) {
  if (state == FileState::missing) return;
  if (state == FileState::text) {
    // The text must not be empty: SQLite takes an empty file for an empty database, but refuses
    // one whose first 16 bytes are not its header string.
    std::ofstream(path) << "these are not the scores you are looking for, not at all, no\n";
    return;
  }
  {
    // The inner block ends this connection before the file's bytes are overwritten directly below.
    testing::TestDb db(path);
    // The page size has to be set before the first table is made, or it would not take effect.
    // Each path is 600 hex digits, so 100 rows take at least 60000 bytes, well past the first
    // page.
    db.exec(
        "PRAGMA page_size = 4096; CREATE TABLE charts (path TEXT, hash TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
        "INSERT INTO charts SELECT hex(randomblob(300)), 'h' FROM n");
  }
  if (state == FileState::damaged) {
    // Opening for both reading and writing keeps the content; out alone would truncate the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // Offset 4096 is the first byte of page 2. Page 1, with the header and the schema, stays
    // whole, so the file still passes for a database and the damage shows only when the table's
    // pages are read.
    file.seekp(4096);
    file << std::string(4096, '\x7f');
  }
}

// The path is the new database's in every row, even where the failure is the old one's.
TEST_P(ErrorLineSays, WhatBecameOfTheFile) {
  const AdviceCase& c = GetParam();
  testing::TempDir dir;
  const std::string path = dir.file("new.db");
  make_file(path, c.file);
  const RunFailure failure{db::DatabaseError(db::SqliteFailure{c.code, "message"}), c.database, {}};
  EXPECT_EQ(advice_for(failure, path).text(), c.said);
}

std::string unreachable(const std::string& reason) {
  return sentence("stop_new_unreachable", {{"reason", reason}});
}

// SQLITE_CORRUPT on the new database yields three different sentences, for a missing, a sound and
// a damaged file, so the code alone does not decide. Extended codes matter too:
// SQLITE_READONLY_DBMOVED is 1032, which is 8 + 4 * 256 and shares its low byte with
// SQLITE_READONLY, yet a different sentence is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLineSays,
    ::testing::Values(
        AdviceCase{"NewLocked", kNew, SQLITE_BUSY, FileState::sound, sentence("stop_new_locked")},
        AdviceCase{"OldLocked", kOld, SQLITE_BUSY, FileState::sound, sentence("stop_old_locked")},
        AdviceCase{"OutOfMemory", kOld, SQLITE_NOMEM, FileState::sound, sentence("stop_memory")},
        // A read that found garbage while the drive went away: not a damage.
        AdviceCase{"MalformedAndGone", kNew, SQLITE_CORRUPT, FileState::missing,
                   unreachable("it is not there any more")},
        AdviceCase{"MalformedButSound", kNew, SQLITE_CORRUPT, FileState::sound,
                   sentence("stop_new_failed_sound")},
        AdviceCase{"MalformedAndDamaged", kNew, SQLITE_CORRUPT, FileState::damaged,
                   sentence("stop_new_damaged")},
        AdviceCase{"IoErrorAndDamaged", kNew, SQLITE_IOERR_READ, FileState::damaged,
                   sentence("stop_new_damaged")},
        AdviceCase{"NoDatabaseNow", kNew, SQLITE_NOTADB, FileState::text,
                   sentence("stop_new_not_a_database")},
        AdviceCase{"IoErrorButSound", kNew, SQLITE_IOERR_WRITE, FileState::sound,
                   sentence("stop_new_failed_sound")},
        AdviceCase{"Full", kNew, SQLITE_FULL, FileState::sound, sentence("stop_new_full")},
        AdviceCase{"MadeReadOnly", kNew, SQLITE_READONLY, FileState::sound,
                   sentence("stop_new_read_only")},
        AdviceCase{"MovedAway", kNew, SQLITE_READONLY_DBMOVED, FileState::missing,
                   unreachable("it is not there any more")},
        // The old file's own failures say nothing more than their description.
        AdviceCase{"OldDamaged", kOld, SQLITE_CORRUPT, FileState::damaged, ""},
        AdviceCase{"NewNoSuchTable", kNew, SQLITE_ERROR, FileState::sound, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ErrorLineSays, NothingMoreOfAFileThatWasNotOpened) {
  // The failure names no database. With either one named, SQLITE_BUSY would bring a sentence about
  // a lock; here nothing may follow the description.
  const RunFailure failure{db::DatabaseError(db::SqliteFailure{SQLITE_BUSY, "message"}), {}, {}};
  EXPECT_EQ(advice_for(failure, "/nonexistent/new.db").text(), "");
}

}  // namespace
}  // namespace scorebridge
