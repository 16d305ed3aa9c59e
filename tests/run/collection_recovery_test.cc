/*
 * Runs the recovery of collections on pairs of real SQLite files and checks the console lines, the
 * summary and the rows that end up in the new database. An old entry leads from its mapid to a
 * path in maps, from that path to a rowid in folders, and from there to a new row of folder id and
 * collection name. Each test fills the files through their own handles first, then lets the phase
 * work on separate connections, and reads the result back through the first handles. Later tests
 * drive the whole program instead, to check exit statuses and the surrounding output.
 */
#include "run/collection_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "db/connection.h"
#include "db/queries.h"
#include "run/process.h"
#include "support/connection_handle.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"

namespace scorebridge {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kHeading = "Recovering Collections";

// The newline that ends the text adds no empty last element, so an expected list names just the
// printed lines. An empty line in the middle would show up as an empty string.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Passes its argument through, but fails the step that computes it for the
// text "step fails here" or the integer 9999: a database whose reads break
// part-way through a query.
void checked(sqlite3_context* context, int, sqlite3_value** args) {
  // The type is looked at before the value is read, since sqlite3_value_text would turn a number
  // into text and gives a null pointer for NULL, which std::string cannot take. There is one
  // argument because the function is registered with one.
  sqlite3_value* value = args[0];
  const bool fails =
      (sqlite3_value_type(value) == SQLITE_TEXT &&
       std::string(reinterpret_cast<const char*>(sqlite3_value_text(value))) ==
           "step fails here") ||
      (sqlite3_value_type(value) == SQLITE_INTEGER && sqlite3_value_int64(value) == 9999);
  if (fails) {
    // The -1 tells SQLite to take the message up to its terminating zero. This message is what
    // later appears at the end of the console line or in the error description.
    sqlite3_result_error(context, "step failed on purpose", -1);
  } else {
    // Hands the value on with its storage class, so that NULL, blobs and numbers reach the reader
    // as they were stored.
    sqlite3_result_value(context, value);
  }
}

// An SQL function belongs to the connection it is registered on. The phase's own connection needs
// it, as that is the one that steps through the views; the handle that creates the views does not
// compute them.
void register_checked(db::Connection& connection) {
  ASSERT_EQ(sqlite3_create_function(testing::raw_handle(connection), "checked", 1, SQLITE_UTF8,
                                    nullptr, checked, nullptr, nullptr),
            SQLITE_OK);
}

// Both game files opened as the run opens them, enforcement off on the new one.
class CollectionRecovery : public ::testing::Test {
 protected:
  testing::GameFiles files;
  // Depends on being declared after `files`: members are built in order, so the paths exist by
  // now, and they are destroyed in reverse, so both connections close before the files go. A
  // failed open throws from value() and fails the test.
  db::Connection old_db = db::Connection::open(files.old_path).value();
  db::Connection new_db = db::Connection::open(files.new_path).value();
  testing::CapturedConsole console;

  void SetUp() override { ASSERT_TRUE(db::execute(new_db, "PRAGMA foreign_keys = OFF")); }

  // The phase's summary lines or its database error; an unreadable name,
  // which no test but its own expects, fails the test.
  db::Result<std::vector<std::string>> recover() {
    // The phase's error is one of two types. A RunFailure is unwrapped to its database error, so
    // that tests can look at lines.error() directly.
    auto lines = recover_collections(old_db, new_db, console);
    if (lines) return std::move(*lines);
    if (auto* failure = std::get_if<RunFailure>(&lines.error())) {
      return tl::make_unexpected(std::move(failure->error));
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so an error still has
    // to be returned below.
    ADD_FAILURE() << "a collection name was unreadable: "
                  << std::get<UnreadableCollectionName>(lines.error()).error.description();
    return tl::make_unexpected(std::get<UnreadableCollectionName>(lines.error()).error);
  }

  // A connection with an unreleased statement cannot be closed.
  void expect_statements_released() {
    // Call this last on the phase's connections, since recover() cannot use them afterwards. The
    // handles in `files` are separate and still work.
    EXPECT_TRUE(old_db.close());
    EXPECT_TRUE(new_db.close());
  }

  // Rowid order shows the order in which the rows were inserted. The query goes through another
  // connection than the phase's, so it sees what has been committed and not what is pending in an
  // open transaction.
  Rows new_entries() {
    return files.new_db.rows("SELECT folderid, collection FROM collections ORDER BY rowid");
  }
};

TEST_F(CollectionRecovery, NoCollectionRowsPrintsOnlyTheHeading) {
  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  EXPECT_THAT(*lines, IsEmpty());
  EXPECT_EQ(console.out, "Recovering Collections\n");
  expect_statements_released();
}

TEST_F(CollectionRecovery, EntryWithoutMapIdOrMapCountsButOnlyTheSharedSongIsAdded) {
  // Three entries with three fates: NULL is no readable mapid, 1 leads through 'songs/a' to folder
  // 5, and 7 has no row in maps. All three count in the total, hence 1/3. NULL sorts first, which
  // makes it entry 1.
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO collections VALUES ('mix', NULL), ('mix', 1), ('mix', 7);
  )sql");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (5, 'songs/a')");

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  EXPECT_THAT(*lines, ElementsAre("Songs recovered for collection \"mix\": 1/3"));
  EXPECT_THAT(
      lines_of(console.out),
      ElementsAre(kHeading,
                  "poobie, lost entry 1 to \"mix\", could not read its mapid: Invalid column type "
                  "Null at index: 0, name: mapid",
                  "Lost entry to \"mix\" chart id 7 not found in old db"));
  EXPECT_EQ(new_entries(), (Rows{{"5", "mix"}}));
  // new_entries() yields text, so it could not tell the number 5 from the string '5'. This asks
  // for the stored type.
  EXPECT_EQ(files.new_db.type_of("SELECT folderid FROM collections"), "integer");
  expect_statements_released();
}

TEST_F(CollectionRecovery, UnreadableMapIdsAndUnreadablePathsAreCounted) {
  // x'616263FF' is "abc" followed by a byte that cannot occur in UTF-8. The cast makes SQLite
  // store it as TEXT unchecked, so the fault comes to light when the path is read, at index 3.
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a'), (2, NULL), (3, CAST(x'616263FF' AS TEXT));
    INSERT INTO collections VALUES
      ('odd', -1), ('odd', 2.5), ('odd', 'four'), ('odd', NULL), ('odd', 4294967296),
      ('odd', x'01'), ('odd', 4294967295), ('odd', 2), ('odd', 3), ('odd', 1);
  )sql");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (5, 'songs/a')");
  // The entry query reads the rows in the order of the UNIQUE index: NULL,
  // the numbers, the text, the blob.
  const auto unreadable = [](int entry, const std::string& reason) {
    // Entries are numbered from 1, and readable ones take a number too. In index order NULL is 1,
    // -1 is 2, the mapids 1 and 2 are 3 and 4, and so 2.5 is entry 5. After 3 and 4294967295 comes
    // 4294967296 as entry 8.
    return "poobie, lost entry " + std::to_string(entry) +
           " to \"odd\", could not read its mapid: " + reason;
  };

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  EXPECT_THAT(*lines, ElementsAre("Songs recovered for collection \"odd\": 1/10"));
  // Mapids must fit an unsigned 32-bit integer: 4294967295 is accepted and merely has no map,
  // while 4294967296 is out of range. The matcher checks which lines are printed, not their order.
  EXPECT_THAT(lines_of(console.out),
              UnorderedElementsAre(
                  kHeading, unreadable(1, "Invalid column type Null at index: 0, name: mapid"),
                  unreadable(2, "Integer -1 out of range at index 0"),
                  unreadable(5, "Invalid column type Real at index: 0, name: mapid"),
                  unreadable(8, "Integer 4294967296 out of range at index 0"),
                  unreadable(9, "Invalid column type Text at index: 0, name: mapid"),
                  unreadable(10, "Invalid column type Blob at index: 0, name: mapid"),
                  "Lost entry to \"odd\" chart id 4294967295 not found in old db",
                  "Lost entry to \"odd\" chart id 2, could not search old db: Invalid "
                  "column type Null at index: 0, name: path",
                  "Lost entry to \"odd\" chart id 3, could not search old db: Conversion "
                  "error from type Text at index: 0, invalid utf-8 sequence of 1 bytes "
                  "from index 3"));
  EXPECT_EQ(new_entries(), (Rows{{"5", "odd"}}));
}

TEST_F(CollectionRecovery, CollectionWithNoSongInTheNewDatabaseStillGetsItsLine) {
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/x'), (2, 'songs/y');
    INSERT INTO collections VALUES ('gone', 1), ('gone', 2);
  )sql");
  // Paths have to match exactly: a different case or a trailing slash makes another song. The
  // rowids 1 and 2 equal the old map ids on purpose of the check, so a match by id instead of path
  // would be noticed.
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (1, 'songs/X'), (2, 'songs/y/')");

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  EXPECT_THAT(*lines, ElementsAre("Songs recovered for collection \"gone\": 0/2"));
  EXPECT_THAT(
      lines_of(console.out),
      ElementsAre(kHeading, "Collection entry to gone lost, no song at \"songs/x\" in new db",
                  "Collection entry to gone lost, no song at \"songs/y\" in new db"));
  EXPECT_THAT(new_entries(), IsEmpty());
}

TEST_F(CollectionRecovery, FolderIdsOutsideTheSigned32BitRangeAreLostAsUnreadable) {
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/edge'), (2, 'songs/big');
    INSERT INTO collections VALUES ('far', 1), ('far', 2);
  )sql");
  // The two sides of the limit: 2147483647 is the largest signed 32-bit value and is stored, the
  // next one is not. That song does exist in the new database, so its line speaks of a failed
  // search and not of a missing song.
  files.new_db.exec(
      "INSERT INTO folders(rowid, path) VALUES (2147483647, 'songs/edge'), (2147483648, "
      "'songs/big')");

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  EXPECT_THAT(*lines, ElementsAre("Songs recovered for collection \"far\": 1/2"));
  EXPECT_THAT(lines_of(console.out),
              ElementsAre(kHeading,
                          "Collection entry to far lost, could not search new db for "
                          "\"songs/big\": Integer 2147483648 out of range at index 0"));
  EXPECT_EQ(new_entries(), (Rows{{"2147483647", "far"}}));
}

TEST_F(CollectionRecovery, NamesAreStoredAndReportedUnchanged) {
  const std::vector<std::string> names = {"say \"hi\"", "it's", "a;b", "",
                                          "x'); DROP TABLE folders;--"};
  files.old_db.exec("INSERT INTO maps(rowid, path) VALUES (1, 'songs/a')");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (3, 'songs/a')");
  // The names are bound rather than pasted into the SQL, so quotes and semicolons reach the old
  // file exactly as written and any change to them must come from the phase.
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(files.old_db.handle(), "INSERT INTO collections VALUES (?, 1)", -1,
                               &insert, nullptr),
            SQLITE_OK);
  for (const std::string& name : names) {
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. The length is passed
    // explicitly, so nothing depends on a terminating zero.
    sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  // The old file lists its names in the order of its collections index.
  std::vector<std::string> listed = names;
  // std::string compares byte by byte, as SQLite's default collation does for text, so this sort
  // gives the order of the index.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> summary;
  Rows stored;
  for (const std::string& name : listed) {
    summary.push_back("Songs recovered for collection \"" + name + "\": 1/1");
    // The 3 is the folder's rowid in the new file. The old map id was 1, so a row that carried the
    // old id over would fail here.
    stored.push_back({"3", name});
  }
  EXPECT_EQ(*lines, summary);
  EXPECT_THAT(*lines, ::testing::Contains("Songs recovered for collection \"\": 1/1"));
  EXPECT_EQ(new_entries(), stored);
  EXPECT_EQ(console.out, "Recovering Collections\n");
}

TEST_F(CollectionRecovery, SecondRunIsRefusedEntryByEntryAndCountsNothing) {
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a'), (2, 'songs/b');
    INSERT INTO collections VALUES ('fav', 1), ('fav', 2);
  )sql");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (4, 'songs/a'), (9, 'songs/b')");
  ASSERT_THAT(recover().value(), ElementsAre("Songs recovered for collection \"fav\": 2/2"));
  const Rows first_run = new_entries();
  // Cleared so that the lines checked below come from the second run alone.
  console.out.clear();

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  EXPECT_THAT(*lines, ElementsAre("Songs recovered for collection \"fav\": 0/2"));
  // The wording is SQLite's own and names the columns of the unique index. Each refused row is
  // told on its own line and leaves the total at 2, while the number of songs recovered falls to
  // 0.
  const std::string refused =
      "UNIQUE constraint failed: collections.collection, collections.folderid";
  EXPECT_THAT(lines_of(console.out), ElementsAre(kHeading, "Failed enrty (fav,4) to " + refused,
                                                 "Failed enrty (fav,9) to " + refused));
  EXPECT_EQ(new_entries(), first_run);
  expect_statements_released();
}

// The second pass visits the collections in the order of the names list, as
// the first pass did, and finishes each one, lost songs before refused
// inserts, before the next.
TEST_F(CollectionRecovery, SecondPassKeepsEachCollectionTogetherInTheNamesOrder) {
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a'), (2, 'songs/b'), (3, 'songs/gone');
    INSERT INTO collections VALUES
      ('B', NULL), ('B', 1), ('B', 2), ('B', 3),
      ('A', NULL), ('A', 1), ('A', 2), ('A', 3);
  )sql");
  // Each collection already holds one of the two songs: A has folder -3 and B has folder 8. So
  // each has one insert refused and one added, and with the NULL entry and the song that is gone
  // that makes 1/4. The negative rowid shows that folder ids are signed.
  files.new_db.exec(R"sql(
    INSERT INTO folders(rowid, path) VALUES (-3, 'songs/a'), (8, 'songs/b');
    INSERT INTO collections(folderid, collection) VALUES (-3, 'A'), (8, 'B');
  )sql");

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  const std::string refused =
      "UNIQUE constraint failed: collections.collection, collections.folderid";
  const auto unreadable = [](const std::string& name) {
    return "poobie, lost entry 1 to \"" + name +
           "\", could not read its mapid: Invalid column type Null at index: 0, name: mapid";
  };
  // 'songs/gone' has the highest mapid, yet its line comes before the refused insert. The folder
  // searches of a collection are therefore finished before its first insert.
  const auto second_pass_of = [&](const std::string& name, const std::string& refused_id) {
    return std::vector<std::string>{
        "Collection entry to " + name + " lost, no song at \"songs/gone\" in new db",
        "Failed enrty (" + name + "," + refused_id + ") to " + refused};
  };
  EXPECT_THAT(*lines, ElementsAre("Songs recovered for collection \"A\": 1/4",
                                  "Songs recovered for collection \"B\": 1/4"));
  // Both unreadable entries are told before any line of the second pass: the first pass goes
  // through all the collections before the second one starts.
  std::vector<std::string> expected = {kHeading, unreadable("A"), unreadable("B")};
  for (const auto& part : {second_pass_of("A", "-3"), second_pass_of("B", "8")}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(lines_of(console.out), expected);
  // The first two rows are the ones put there beforehand. The added ones follow, A's before B's.
  EXPECT_EQ(new_entries(), (Rows{{"-3", "A"}, {"8", "B"}, {"8", "A"}, {"-3", "B"}}));
}

// Many collections, each with an entry that the first pass tells of and a song
// that the second pass adds: two runs on copies of the same pair print the
// same lines, and the second pass and the summary follow the first pass's order.
TEST(CollectionOrder, TwoRunsOnManyCollectionsPrintTheSameLinesInTheNamesOrder) {
  constexpr int kCollections = 120;
  const auto fill = [&](testing::GameFiles& files) {
    // One transaction holds the whole fill, which spares a commit for each insert. It has to be
    // committed before the run, whose own connection would not see the rows otherwise.
    files.old_db.exec("BEGIN; INSERT INTO maps(rowid, path) VALUES (1, 'songs/a')");
    files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (4, 'songs/a')");
    // Inserted in an order of their own (a step prime to the count), neither
    // the names' order nor its reverse.
    for (int i = 0; i < kCollections; ++i) {
      // 37 and 120 have no common factor, so i from 0 to 119 gives each number once: 0, 37, 74,
      // 111, then 148 - 120 = 28, and so on. With a shared factor, names would repeat and the
      // unique index would refuse them.
      const std::string name = "list " + std::to_string((i * 37) % kCollections);
      files.old_db.exec("INSERT INTO collections VALUES ('" + name + "', NULL), ('" + name +
                        "', 1)");
    }
    files.old_db.exec("COMMIT");
  };
  // Each call builds its own pair of files. A second run on the same pair would have its inserts
  // refused and print other lines.
  const auto run_once = [&] {
    testing::GameFiles files;
    fill(files);
    testing::ScriptedPlatform p;
    p.choose(files.old_path);
    p.choose(files.new_path);
    // The run ends by asking for the return key; this is the answer to it.
    p.console.input = "\n";
    EXPECT_EQ(run_process(p.platform), 0) << p.console.err;
    return lines_of(p.console.out);
  };

  const std::vector<std::string> first = run_once();
  EXPECT_EQ(run_once(), first);

  // The first pass's lines give the names list's order.
  std::vector<std::string> names;
  const std::string lost_prefix = "poobie, lost entry 1 to \"";
  for (const std::string& line : first) {
    if (line.rfind(lost_prefix, 0) == 0) {
      // Takes what stands between the prefix and the next quote: from `poobie, lost entry 1 to
      // "list 7", could...` it gets `list 7`. This works because these names contain no quotes.
      // Each collection has one such line, for its NULL entry.
      names.push_back(
          line.substr(lost_prefix.size(), line.find('"', lost_prefix.size()) - lost_prefix.size()));
    }
  }
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kCollections));
  std::vector<std::string> summary;
  for (const std::string& name : names) {
    summary.push_back("Songs recovered for collection \"" + name + "\": 1/2");
  }
  const auto summary_start = std::find(first.begin(), first.end(), "Summary:");
  // Guards the iterator arithmetic below. If "Summary:" is not found, the distance is 0 and the
  // test stops here instead of reading past the end.
  ASSERT_GE(first.end() - summary_start, kCollections + 2);
  // Two lines are skipped, "Summary:" itself and the line with the scores, before the collections
  // begin.
  EXPECT_EQ(std::vector<std::string>(summary_start + 2, summary_start + 2 + kCollections), summary);
}

TEST_F(CollectionRecovery, FailedInsertsNeverStopTheSecondPass) {
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO collections VALUES ('one', 1), ('two', 1);
  )sql");
  // folders stays, so the songs are found and it is the inserts that fail. The missing table is
  // reported once for each entry and does not become the phase's error, unlike a missing
  // collections table in the old database.
  files.new_db.exec(R"sql(
    INSERT INTO folders(rowid, path) VALUES (6, 'songs/a');
    DROP TABLE collections;
  )sql");

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  EXPECT_THAT(*lines, ElementsAre("Songs recovered for collection \"one\": 0/1",
                                  "Songs recovered for collection \"two\": 0/1"));
  EXPECT_THAT(lines_of(console.out),
              ElementsAre(kHeading, "Failed enrty (one,6) to no such table: collections",
                          "Failed enrty (two,6) to no such table: collections"));
  expect_statements_released();
}

// A failed step ends the entry query and is told: later rows are never seen,
// the collection keeps what it had gathered, and its summary line counts the
// entries read and says that the rest could not be read.
TEST_F(CollectionRecovery, FailedEntryStepEndsOnlyThatCollection) {
  register_checked(old_db);
  // The view takes over the name of the renamed table, so the phase's unchanged query now computes
  // checked() for each mapid. 9999 lies between 1 and 10000 so that A fails after one good entry
  // and before another.
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a'), (10000, 'songs/b');
    INSERT INTO collections VALUES ('A', 1), ('A', 9999), ('A', 10000), ('B', 9999);
    ALTER TABLE collections RENAME TO stored_collections;
    CREATE VIEW collections AS SELECT collection, checked(mapid) AS mapid FROM stored_collections;
  )sql");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (1, 'songs/a'), (2, 'songs/b')");

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  // The total counts the entries read before the failure: A read mapid 1 and stopped at 9999, so
  // 1/1; B failed at its first row, so 0/0. Without the added words, A would look complete.
  EXPECT_THAT(*lines,
              ElementsAre("Songs recovered for collection \"A\": 1/1, the rest could not be read",
                          "Songs recovered for collection \"B\": 0/0, the rest could not be read"));
  EXPECT_THAT(
      lines_of(console.out),
      ElementsAre(kHeading,
                  "Could not read the rest of the old collection \"A\": step failed on purpose",
                  "Could not read the rest of the old collection \"B\": step failed on purpose"));
  // 'songs/b' has both a map and a folder, so it is absent just because its entry came after the
  // failed step.
  EXPECT_EQ(new_entries(), (Rows{{"1", "A"}}));
  expect_statements_released();
}

// The two changes are SQL run on the filled old and new file, and `line` is the one console line
// expected after the heading.
struct UnsearchableTable {
  const char* name;
  const char* old_change;
  const char* new_change;
  const char* line;
};

void PrintTo(const UnsearchableTable& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one that the fixture already has.
class UnsearchableTables : public CollectionRecovery,
                           public ::testing::WithParamInterface<UnsearchableTable> {};

// A song that could not be looked up may well be there: it is never reported
// as missing, and the line carries the reason.
TEST_P(UnsearchableTables, AreToldApartFromAMissingSong) {
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO collections VALUES ('fav', 1);
  )sql");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (1, 'songs/a')");
  // The changes come after the filling, since they drop or rebuild the tables that the inserts
  // above need.
  files.old_db.exec(GetParam().old_change);
  files.new_db.exec(GetParam().new_change);

  auto lines = recover();
  ASSERT_TRUE(lines) << lines.error().description();
  EXPECT_THAT(*lines, ElementsAre("Songs recovered for collection \"fav\": 0/1"));
  EXPECT_THAT(lines_of(console.out), ElementsAre(kHeading, GetParam().line));
  expect_statements_released();
}

// The first three cases make the search itself fail, in the old database or in the new one. In the
// last the query works but finds nothing: SQLite never treats a blob as equal to text, even with
// the same bytes, so the ordinary line for a song that is not there is right.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsearchableTables,
    ::testing::Values(
        UnsearchableTable{"NoMapsTable", "DROP TABLE maps", "",
                          "Lost entry to \"fav\" chart id 1, could not search old db: no such "
                          "table: maps"},
        UnsearchableTable{"MapsWithoutPath",
                          "DROP TABLE maps; CREATE TABLE maps (title TEXT); "
                          "INSERT INTO maps(rowid, title) VALUES (1, 'a')",
                          "",
                          "Lost entry to \"fav\" chart id 1, could not search old db: no such "
                          "column: path"},
        UnsearchableTable{"NoFoldersTable", "", "DROP TABLE folders",
                          "Collection entry to fav lost, could not search new db for "
                          "\"songs/a\": no such table: folders"},
        UnsearchableTable{"FolderPathStoredAsBlobMatchesNothing", "",
                          "UPDATE folders SET path = CAST(path AS BLOB)",
                          "Collection entry to fav lost, no song at \"songs/a\" in new db"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CollectionRecovery, MissingCollectionsTableHandsTheErrorBack) {
  files.old_db.exec("DROP TABLE collections");

  auto lines = recover();
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().message(), "no such table: collections");
  // The heading is out before the names are read, so it stands even when the phase ends without a
  // single collection.
  EXPECT_EQ(console.out, "Recovering Collections\n");
  expect_statements_released();
}

TEST_F(CollectionRecovery, EntryQueryThatCannotBePreparedHandsTheErrorBack) {
  // The new collections table still has its names but no mapid column. The names can be listed,
  // and the query for the entries then fails to prepare. That ends the whole phase, whereas a
  // failure while stepping through the entries ends just one collection.
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    DROP TABLE collections;
    CREATE TABLE collections (collection TEXT);
    INSERT INTO collections VALUES ('fav');
  )sql");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (1, 'songs/a')");

  auto lines = recover();
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().message(), "no such column: mapid");
  EXPECT_EQ(console.out, "Recovering Collections\n");
  EXPECT_THAT(new_entries(), IsEmpty());
  expect_statements_released();
}

struct UnreadableName {
  const char* label;
  const char* setup;
  // The error expected from reading the name. It is compared through description(), which covers
  // the kind of error as well as its details.
  db::DatabaseError error;
};

void PrintTo(const UnreadableName& name, std::ostream* out) { *out << name.label; }

class UnreadableNameStops : public CollectionRecovery,
                            public ::testing::WithParamInterface<UnreadableName> {};

TEST_P(UnreadableNameStops, BeforeAnyEntryIsTouched) {
  register_checked(old_db);
  // 'fine' could be recovered in full. That it is not added shows that the names are all read
  // before the first entry is dealt with.
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO collections VALUES ('fine', 1);
  )sql");
  files.old_db.exec(GetParam().setup);
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (1, 'songs/a')");

  // Calls the phase directly, because recover() would report the unreadable name as a test
  // failure.
  const auto lines = recover_collections(old_db, new_db, console);
  ASSERT_FALSE(lines);
  const auto* unreadable = std::get_if<UnreadableCollectionName>(&lines.error());
  // The message is built just when the assertion fails. By then the error is known to be the other
  // alternative, so std::get does not throw.
  ASSERT_NE(unreadable, nullptr) << std::get<RunFailure>(lines.error()).error.description();
  EXPECT_EQ(unreadable->error.description(), GetParam().error.description());
  EXPECT_EQ(console.out, "Recovering Collections\n");
  EXPECT_THAT(new_entries(), IsEmpty());
  expect_statements_released();
}

// A name has to be valid text: the bytes x'6869' would read as "hi", but as a blob they are
// refused. Utf8Failure{3, 1} stands for three good bytes followed by a bad sequence of one.
// FailedStep breaks the reading itself, so it expects SQLite's own error instead of a type error.
INSTANTIATE_TEST_SUITE_P(
    CollectionRecovery, UnreadableNameStops,
    ::testing::Values(
        UnreadableName{
            "Null", "INSERT INTO collections VALUES (NULL, 1)",
            db::DatabaseError(db::InvalidColumnType{0, "collection", db::StoredType::Null})},
        UnreadableName{
            "Blob", "INSERT INTO collections VALUES (x'6869', 1)",
            db::DatabaseError(db::InvalidColumnType{0, "collection", db::StoredType::Blob})},
        // TEXT affinity turns a number into text; a column without one keeps it.
        UnreadableName{
            "Number",
            "ALTER TABLE collections RENAME TO typed;"
            "CREATE TABLE collections (collection, mapid);"
            "INSERT INTO collections SELECT * FROM typed;"
            "INSERT INTO collections VALUES (42, 1);",
            db::DatabaseError(db::InvalidColumnType{0, "collection", db::StoredType::Integer})},
        UnreadableName{"InvalidUtf8",
                       "INSERT INTO collections VALUES (CAST(x'616263FF' AS TEXT), 1)",
                       db::DatabaseError(db::FromSqlConversionFailure{0, db::StoredType::Text,
                                                                      text::Utf8Failure{3, 1}})},
        UnreadableName{
            "FailedStep",
            "INSERT INTO collections VALUES ('step fails here', 1);"
            "ALTER TABLE collections RENAME TO stored_collections;"
            "CREATE VIEW collections AS"
            "  SELECT checked(collection) AS collection, mapid FROM stored_collections;",
            db::DatabaseError(db::SqliteFailure{SQLITE_ERROR, "step failed on purpose"})}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

// A new database that fails as a whole, or an entry that fails alone, at a
// statement of the second pass.
struct NewDbFailure {
  const char* name;
  // Done to the files and the phase's new connection before the phase runs.
  void (*befall)(testing::GameFiles& files, db::Connection& new_db);
  // The end of the line of the entry that meets the failure.
  const char* reason;
  // The family of the error the phase ends with, or nullptr when it goes on.
  const char* stop_family;
};

// gtest calls this to print a parameter in its messages. Without it, the raw bytes of the struct
// would be shown.
void PrintTo(const NewDbFailure& c, std::ostream* os) { *os << c.name; }

class NewDbFailures : public CollectionRecovery,
                      public ::testing::WithParamInterface<NewDbFailure> {};

// A new database that is gone, or that another program holds past the busy
// wait, ends the phase with its error right after the line of the entry that
// met it; the entries added before stay. An entry that fails alone is lost
// with its line, and the phase goes on to its summary.
TEST_P(NewDbFailures, EndThePhaseOnlyWhenTheRunCannotGoOn) {
  constexpr int kEntries = 300;
  // Long enough that the entries outgrow the pages the new database has.
  const std::string name = "mix" + std::string(40, '.');
  files.old_db.exec("BEGIN");
  files.new_db.exec("BEGIN");
  // Songs get the same number as map id and as folder id, so the folder id in a console line also
  // says how many entries were tried before it.
  for (int song = 1; song <= kEntries; ++song) {
    const std::string id = std::to_string(song);
    files.old_db.exec("INSERT INTO maps(rowid, path) VALUES (" + id + ", 'songs/" + id + "')");
    files.old_db.exec("INSERT INTO collections VALUES ('" + name + "', " + id + ")");
    files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (" + id + ", 'songs/" + id + "')");
  }
  files.old_db.exec("COMMIT");
  files.new_db.exec("COMMIT");
  // A lock that another program holds is waited for only briefly here.
  sqlite3_busy_timeout(testing::raw_handle(new_db), 1);
  GetParam().befall(files, new_db);

  const auto stored = [&] {
    return std::stoi(files.new_db.value("SELECT count(*) FROM collections"));
  };
  // Not zero in every case: RefusedByTheUniqueIndex puts rows there beforehand, and they must not
  // count as added.
  const int before = stored();

  auto lines = recover();
  const std::string reason = GetParam().reason;
  const std::vector<std::string> out = lines_of(console.out);
  ASSERT_GE(out.size(), 2u) << console.out;
  const std::string& last = out.back();
  // Keeps the subtraction in the next line from wrapping around, as sizes are unsigned.
  ASSERT_GT(last.size(), reason.size()) << console.out;
  EXPECT_EQ(last.substr(last.size() - reason.size()), reason) << console.out;
  const int added = stored() - before;

  if (GetParam().stop_family == nullptr) {
    ASSERT_TRUE(lines) << lines.error().description();
    EXPECT_THAT(*lines, ElementsAre("Songs recovered for collection \"" + name + "\": " +
                                    std::to_string(added) + "/" + std::to_string(kEntries)));
    expect_statements_released();
    return;
  }
  ASSERT_FALSE(lines) << console.out;
  const auto* failure = lines.error().as<db::SqliteFailure>();
  ASSERT_NE(failure, nullptr) << lines.error().description();
  // Compared by the name of its family, so the test does not depend on which extended code SQLite
  // gives within it.
  EXPECT_EQ(db::result_code_name(failure->extended_code), GetParam().stop_family);
  // Its line is the only one; the entries after it were not tried, those
  // before it (folder ids 1 to N - 1, inserted in order) stay.
  EXPECT_THAT(out, ElementsAre(kHeading, last));
  const std::string failed_insert = "Failed enrty (" + name + ",";
  // A line such as "Failed enrty (mix...,17) to ..." means that entries 1 to 16 went in: stoi
  // stops at the bracket and gives 17, less 1 is 16. Any other last line comes from the folder
  // search, which precedes the inserts, so 0 rows are expected.
  const int tried =
      last.rfind(failed_insert, 0) == 0 ? std::stoi(last.substr(failed_insert.size())) - 1 : 0;
  EXPECT_EQ(added, tried) << console.out;
  expect_statements_released();
}

// Built in a function because one case is compiled conditionally, and preprocessor directives may
// not stand inside the arguments of a macro.
std::vector<NewDbFailure> new_db_failures() {
  std::vector<NewDbFailure> cases = {
      // Held to the pages it has, as a full disk holds it: the first entries fit.
      NewDbFailure{"FullOnceItsPagesAreUsed",
                   [](testing::GameFiles&, db::Connection& new_db) {
                     ASSERT_TRUE(db::lookup<std::int64_t>(new_db, "PRAGMA max_page_count = 1"));
                   },
                   ") to database or disk is full", "DiskFull"},
      NewDbFailure{"FoldersDamaged",
                   [](testing::GameFiles& files, db::Connection&) {
                     // The damage is met while looking for the folder, so the line has the wording
                     // of a failed search and nothing is inserted.
                     testing::damage_new_table(files, "folders");
                   },
                   "\": database disk image is malformed", "DatabaseCorrupt"},
      NewDbFailure{
          "LockedByAnotherWriter",
          [](testing::GameFiles& files, db::Connection&) { files.new_db.exec("BEGIN IMMEDIATE"); },
          ") to database is locked", "DatabaseBusy"},
      NewDbFailure{"RefusedByTheUniqueIndex",
                   [](testing::GameFiles& files, db::Connection&) {
                     // The name must equal the one the test builds: printf repeats the dot 40
                     // times. The rows taken are 6, 13, 20 and so on up to 300, which is 43 of
                     // them, so 257 of the 300 entries can still be added.
                     files.new_db.exec(
                         "INSERT INTO collections SELECT 'mix' || printf('%.40c', '.'), rowid FROM "
                         "folders WHERE rowid % 7 = 6 OR rowid = 300");
                   },
                   ") to UNIQUE constraint failed: collections.collection, collections.folderid",
                   nullptr},
  };
#ifndef _WIN32
  // A file open for writing can be moved away only where POSIX rules; SQLite
  // notices it there at the next write.
  cases.push_back(NewDbFailure{"MovedAway",
                               [](testing::GameFiles& files, db::Connection&) {
                                 // The handles already open keep referring to the moved file, so
                                 // the rows can still be counted afterwards.
                                 std::filesystem::rename(files.new_path, files.new_path + ".moved");
                               },
                               ") to attempt to write a readonly database", "ReadOnly"});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, NewDbFailures, ::testing::ValuesIn(new_db_failures()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Whole runs: the run sequence prints the phase's lines and ends on its errors.
class CollectionRun : public ::testing::Test {
 protected:
  testing::GameFiles files;
  testing::ScriptedPlatform p;

  // The files are chosen in the order in which the dialogs ask for them, old before new. Fill both
  // before calling this, as the run opens them through connections of its own.
  int run() {
    p.choose(files.old_path);
    p.choose(files.new_path);
    p.console.input = "\n";
    return run_process(p.platform);
  }
};

TEST_F(CollectionRun, SummaryListsEachCollectionBetweenTheDashes) {
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO collections VALUES ('fav', 1);
  )sql");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (2, 'songs/a')");

  EXPECT_EQ(run(), 0);
  // One string over several lines, so it also checks that nothing else is printed between them.
  // The score count is 0/0 because the old file holds no scores.
  EXPECT_THAT(p.console.out, HasSubstr("Recovering Collections\n"
                                       "Done!\n"
                                       "--------------------------\n"
                                       "Summary:\n"
                                       "Recovered 0/0 scores\n"
                                       "Songs recovered for collection \"fav\": 1/1\n"
                                       "--------------------------\n"
                                       "press return to close...\n"));
  EXPECT_EQ(files.new_db.rows("SELECT folderid, collection FROM collections"),
            (Rows{{"2", "fav"}}));
}

// The phase hands an unreadable name back; the run turns it into the fatal
// stop, with nothing of the collections added.
TEST_F(CollectionRun, UnreadableNameIsTheFatalStop) {
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO collections VALUES ('fine', 1), (NULL, 1);
  )sql");
  files.new_db.exec("INSERT INTO folders(rowid, path) VALUES (2, 'songs/a')");

  // 101 marks the fatal stop, as opposed to the 1 that a database error gives.
  EXPECT_EQ(run(), 101);
  EXPECT_EQ(p.console.err,
            "Could not read a collection name: InvalidColumnType(0, \"collection\", Null)\n");
  EXPECT_THAT(p.console.out, HasSubstr("Recovering Collections\n"));
  EXPECT_THAT(p.console.out, Not(HasSubstr("Done!")));
  EXPECT_THAT(files.new_db.rows("SELECT folderid, collection FROM collections"), IsEmpty());
}

TEST_F(CollectionRun, DatabaseErrorKeepsTheScoresAlreadyAdded) {
  // The score belongs to the chart 'songs/a/ex.ksh', which the new file knows under the hash
  // 'abc123'. Dropping the old collections table makes the run fail after the scores have been
  // dealt with.
  files.old_db.exec(R"sql(
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, 'songs/a/ex.ksh');
    INSERT INTO scores(score, crit, near, miss, gauge, gameflags, timestamp, diffid)
      VALUES (9876543, 1200, 30, 2, 0.75, 0, 1600000000, 1);
    DROP TABLE collections;
  )sql");
  files.new_db.exec(R"sql(
    INSERT INTO folders(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO charts(folderid, path, hash) VALUES (1, 'songs/a/ex.ksh', 'abc123');
  )sql");

  EXPECT_EQ(run(), 1);
  EXPECT_THAT(p.console.err, HasSubstr("Error: SqliteFailure"));
  EXPECT_THAT(p.console.err, HasSubstr("no such table: collections"));
  EXPECT_THAT(p.console.out, Not(HasSubstr("Done!")));
  // Read through another connection after the run has failed: the score was committed before the
  // collections were tried and is not rolled back.
  EXPECT_EQ(files.new_db.rows("SELECT chart_hash, score, timestamp FROM scores"),
            (Rows{{"abc123", "9876543", "1600000000"}}));
}

}  // namespace
}  // namespace scorebridge
