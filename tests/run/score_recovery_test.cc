/*
 * Runs recover_scores on an old and a new game database on disk and checks the counts of rows
 * added and seen, the console text and the rows stored. Tests fill or break the databases through
 * the connections in GameFiles, while the phase works on connections of its own. A score goes
 * through a diffid read, a path lookup in the old database, a hash lookup in the new one, reads of
 * its other columns, a search for a duplicate and an insert, and groups of tests make each step
 * fail. The later groups separate failures that cost one score from those that end the phase.
 */
#include "run/score_recovery.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/queries.h"
#include "support/connection_handle.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"

namespace scorebridge {
namespace {

using Table = std::vector<std::vector<std::string>>;

// Quotes text for SQL by doubling each single quote inside it, so that 'Song' becomes '''Song'''
// and the literal does not end early. Other characters, backslashes among them, pass unchanged, as
// SQLite gives them no special meaning there.
std::string text_literal(const std::string& text) {
  std::string literal = "'";
  for (const char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

// The order is added first, then seen; the pairs that tests expect, such as (1, 4), rely on it.
std::pair<int, int> added_of_seen(const ScoreCounts& counts) {
  return {counts.scores_added, counts.rows_seen};
}

// The columns of an old scores row as SQL literals; a test overrides the ones it is about.
using OldScore = std::map<std::string, std::string>;

// The values are pasted into the INSERT as they stand, so a text value has to bring its own quotes
// and a blob its X prefix.
const OldScore kPlainScore = {
    {"diffid", "1"},
    {"score", "9876543"},
    {"crit", "1200"},
    {"near", "34"},
    {"miss", "5"},
    {"gauge", "87.5"},
    {"gameflags", "2"},
    {"hitstats", "X'00FF10'"},
    {"timestamp", "1600000000"},
};

// Under the game's declared types SQLite would turn an integer gauge into a
// real, a whole real timestamp into an integer and a numeric text into a
// number; without declared types each value keeps the type it is given.
const char* const kUntypedOldScores = R"sql(
DROP TABLE scores;
CREATE TABLE scores (
  score, crit, near, miss, gauge, gameflags, hitstats, timestamp, diffid,
  FOREIGN KEY(diffid) REFERENCES difficulties(rowid)
);
)sql";

const char* const kUntypedNewScores = R"sql(
DROP TABLE scores;
CREATE TABLE scores (
  score, crit, near, early, late, combo, miss, gauge, auto_flags, gameflags, replay, timestamp,
  chart_hash, user_name, user_id, local_score DEFAULT 1,
  window_perfect, window_good, window_hold, window_miss
);
)sql";

// Without chart_hash the search for a duplicate cannot be prepared, while the charts table still
// answers the hash lookup. A score therefore gets as far as a complete Score before it is lost.
const char* const kNewScoresWithoutChartHash = R"sql(
DROP TABLE scores;
CREATE TABLE scores (
  score INTEGER, crit INTEGER, near INTEGER, early INTEGER, late INTEGER, combo INTEGER,
  miss INTEGER, gauge REAL, auto_flags INTEGER, gameflags INTEGER, replay TEXT, timestamp INTEGER,
  user_name TEXT, user_id TEXT, local_score INTEGER DEFAULT 1
);
)sql";

// The type of replay is read beside its length because an empty text has length 0 while a NULL has
// no length. Sorting by rowid gives the rows in the order they were added.
const char* const kStoredScores =
    "SELECT score, crit, near, miss, gauge, gameflags, typeof(replay), length(replay), "
    "timestamp, chart_hash, typeof(score), typeof(gauge), local_score, user_name "
    "FROM scores ORDER BY rowid";

// Runs the phase on connections of its own, with foreign keys off on the new
// one as the run leaves them. Closing fails when a statement was left unreleased.
db::Result<ScoreCounts> recover(const testing::GameFiles& files,
                                testing::CapturedConsole& console) {
  auto old_db = db::Connection::open(files.old_path);
  if (!old_db) return tl::make_unexpected(old_db.error());
  auto new_db = db::Connection::open(files.new_path);
  if (!new_db) return tl::make_unexpected(new_db.error());
  // A fatal assertion needs a function that returns void, so the helpers that return a value use
  // EXPECT.
  EXPECT_TRUE(db::execute(*new_db, "PRAGMA foreign_keys = OFF").has_value());
  auto counts = recover_scores(*old_db, *new_db, console);
  // Both connections are closed before the outcome is looked at, so a statement left open on a
  // failing path is noticed as well.
  const auto new_closed = new_db->close();
  EXPECT_TRUE(new_closed.has_value()) << new_closed.error().description();
  const auto old_closed = old_db->close();
  EXPECT_TRUE(old_closed.has_value()) << old_closed.error().description();
  // The phase's error also says which database failed; only the inner database error is handed on
  // here.
  if (!counts) return tl::make_unexpected(std::move(counts).error().error);
  return *counts;
}

// Fixture for the tests that start from a working pair of databases. The console keeps collecting
// text for the whole test, so a test that runs the phase twice has to clear it in between.
class ScoreRecovery : public ::testing::Test {
 protected:
  testing::GameFiles files;
  testing::CapturedConsole console;

  // A chart that both databases know, under the same file path.
  void add_chart(std::int64_t diffid, const std::string& path, const std::string& hash) {
    add_old_difficulty(diffid, text_literal(path));
    add_new_chart(path, hash);
  }

  // Takes a path that is already a SQL literal, unlike add_chart, which quotes it. The rowid is
  // set by hand because it is what the diffid of a score refers to.
  void add_old_difficulty(std::int64_t rowid, const std::string& path_literal) {
    files.old_db.exec("INSERT INTO difficulties(rowid, mapid, path, lwt, metadata, hash) VALUES(" +
                      std::to_string(rowid) + ", 1, " + path_literal + ", 0, X'01', 'old')");
  }

  void add_new_chart(const std::string& path, const std::string& hash) {
    files.new_db.exec(
        "INSERT INTO charts(folderid, title, artist, effector, level, diff_index, path, hash, lwt) "
        "VALUES(1, 'Title', 'Artist', 'Effector', 17, 3, " +
        text_literal(path) + ", " + text_literal(hash) + ", 0)");
  }

  // Starts from kPlainScore and replaces columns by name, so a test states just what differs. Both
  // lists are built in one pass over the map, which keeps each value in the place of its column. A
  // misspelt column name would be added to the list and make SQLite refuse the INSERT.
  void add_old_score(const OldScore& overrides = {}) {
    OldScore row = kPlainScore;
    for (const auto& [column, value] : overrides) row[column] = value;
    std::string columns;
    std::string values;
    for (const auto& [column, value] : row) {
      columns += (columns.empty() ? "" : ",") + column;
      values += (values.empty() ? "" : ",") + value;
    }
    files.old_db.exec("INSERT INTO scores(" + columns + ") VALUES(" + values + ")");
  }

  std::pair<int, int> recover_counts() {
    const auto counts = recover(files, console);
    EXPECT_TRUE(counts.has_value()) << counts.error().description();
    // A failed phase gives (-1, -1), which no expected pair of counts equals, so the comparison in
    // the test fails too.
    return counts ? added_of_seen(*counts) : std::pair<int, int>{-1, -1};
  }

  std::string new_score_count() { return files.new_db.value("SELECT count(*) FROM scores"); }
};

TEST_F(ScoreRecovery, EmptyOldScoresPrintOnlyTheHeading) {
  // The chart is there although no score uses it, so the silence after the heading comes from the
  // empty scores table alone.
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  EXPECT_EQ(recover_counts(), std::make_pair(0, 0));
  EXPECT_EQ(console.out, "Recovering Scores\n");
  EXPECT_EQ(new_score_count(), "0");
}

TEST_F(ScoreRecovery, CarriesEveryValueOverUnderTheNewHash) {
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  add_chart(2, "songs/b/nov.ksh", "hash-b");
  add_old_score();
  // This is 2^32 - 1, the largest value an unsigned 32-bit column read accepts; one more is
  // refused, as the RefusedValues cases show. The timestamp of the same row is the smallest signed
  // 64-bit number, so both ranges are tried at an edge.
  const std::string max = "4294967295";
  add_old_score({{"diffid", "2"},
                 {"score", max},
                 {"crit", max},
                 {"near", max},
                 {"miss", max},
                 {"gameflags", max},
                 {"gauge", "0.1"},
                 {"timestamp", "-9223372036854775808"}});

  EXPECT_EQ(recover_counts(), std::make_pair(2, 2));
  EXPECT_EQ(console.out,
            "Recovering Scores\n"
            "Added score for chart with hash: hash-a\n"
            "Added score for chart with hash: hash-b\n");
  // The columns that the old row cannot supply are covered as well: replay is an empty text and
  // not NULL, local_score is 1 and user_name stays NULL.
  EXPECT_EQ(files.new_db.rows(kStoredScores),
            (Table{{"9876543", "1200", "34", "5", "87.5", "2", "text", "0", "1600000000", "hash-a",
                    "integer", "real", "1", "NULL"},
                   {max, max, max, max, "0.1", max, "text", "0", "-9223372036854775808", "hash-b",
                    "integer", "real", "1", "NULL"}}));
}

TEST_F(ScoreRecovery, BindsEachValueAsItsKind) {
  // The tables are replaced before any score is added, since dropping them would take the rows
  // along.
  files.old_db.exec(kUntypedOldScores);
  files.new_db.exec(kUntypedNewScores);
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  // The gauge is stored here as the integer 100, and the test expects the real 100.0 in the new
  // table. An integer is thus accepted on reading and bound as a real, and with no declared type
  // on the new column SQLite cannot have made that change.
  add_old_score({{"gauge", "100"}, {"score", "4294967295"}});

  EXPECT_EQ(recover_counts(), std::make_pair(1, 1));
  EXPECT_EQ(files.new_db.rows("SELECT typeof(score), score, typeof(gauge), gauge, typeof(replay), "
                              "length(replay), typeof(timestamp), typeof(chart_hash) FROM scores"),
            (Table{{"integer", "4294967295", "real", "100.0", "text", "0", "integer", "text"}}));
}

TEST_F(ScoreRecovery, ReportsEachLostChartAndGoesOn) {
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  // Only the new database has this chart in lower case with forward slashes.
  const std::string odd_path =
      "Songs\\\xc3\x9c"
      "ber 'Song' \"x\"\\EXH.ksh";
  add_old_difficulty(4, text_literal(odd_path));
  add_new_chart(
      "songs/\xc3\xbc"
      "ber 'song' \"x\"/exh.ksh",
      "hash-odd");
  add_old_difficulty(5, "'songs/e/exh.ksh'");

  // No difficulties row has rowid 9, so this score is lost in the old database, before the new one
  // can be asked for a chart.
  add_old_score({{"diffid", "9"}});
  add_old_score({{"diffid", "4"}});
  add_old_score();
  // Its chart is sought before its other columns are read, so its loss is reported.
  add_old_score({{"diffid", "5"}, {"score", "-1"}});

  // Four rows are seen and one is added; the good row stands third, so the scan has to outlive two
  // losses to reach it, and another loss follows it.
  EXPECT_EQ(recover_counts(), std::make_pair(1, 4));
  EXPECT_EQ(console.out,
            "Recovering Scores\n"
            "Lost score with missing chart in old db\n"
            "Lost score for chart \"" +
                odd_path +
                "\" not found in new db.\n"
                "Added score for chart with hash: hash-a\n"
                "Lost score for chart \"songs/e/exh.ksh\" not found in new db.\n");
  EXPECT_EQ(new_score_count(), "1");
}

// One way to make a chart lookup fail: SQL to run on each database, and the line expected after
// the heading.
struct FailedLookup {
  const char* name;
  const char* old_change;
  const char* new_change;
  const char* line;
};

void PrintTo(const FailedLookup& c, std::ostream* os) { *os << c.name; }

// ScoreRecovery is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FailedLookups : public ScoreRecovery, public ::testing::WithParamInterface<FailedLookup> {};

// A chart that could not be looked up may well be there: it is never reported
// as missing, and the line carries the reason.
TEST_P(FailedLookups, AreToldApartFromAMissingChart) {
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  add_old_score();
  // The changes come after the chart and score are in place, so those inserts still meet the usual
  // tables.
  files.old_db.exec(GetParam().old_change);
  files.new_db.exec(GetParam().new_change);

  EXPECT_EQ(recover_counts(), std::make_pair(0, 1));
  EXPECT_EQ(console.out, std::string("Recovering Scores\n") + GetParam().line + "\n");
  EXPECT_EQ(new_score_count(), "0");
}

// The positions in the UTF-8 messages follow from the bytes. 61 62 63 FF is "abc" and then a byte
// that UTF-8 never uses, so the text is invalid from index 3. 68 E2 82 is "h" and then two bytes
// of a three-byte sequence, so it is incomplete from index 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedLookups,
    ::testing::Values(
        FailedLookup{"OldPathNull", "UPDATE difficulties SET path = NULL", "",
                     "Lost score, could not search old db for its chart: Invalid column type Null "
                     "at index: 0, name: path"},
        FailedLookup{"OldPathBlob", "UPDATE difficulties SET path = CAST(path AS BLOB)", "",
                     "Lost score, could not search old db for its chart: Invalid column type Blob "
                     "at index: 0, name: path"},
        FailedLookup{"OldPathNotUtf8", "UPDATE difficulties SET path = CAST(x'616263FF' AS TEXT)",
                     "",
                     "Lost score, could not search old db for its chart: Conversion error from "
                     "type Text at index: 0, invalid utf-8 sequence of 1 bytes from index 3"},
        FailedLookup{"NoDifficultiesTable", "DROP TABLE difficulties", "",
                     "Lost score, could not search old db for its chart: no such table: "
                     "difficulties"},
        FailedLookup{"NewHashNull", "", "UPDATE charts SET hash = NULL",
                     "Lost score for chart \"songs/a/exh.ksh\", could not search new db: Invalid "
                     "column type Null at index: 0, name: hash"},
        FailedLookup{"NewHashNotUtf8", "", "UPDATE charts SET hash = CAST(x'68E282' AS TEXT)",
                     "Lost score for chart \"songs/a/exh.ksh\", could not search new db: "
                     "Conversion error from type Text at index: 0, incomplete utf-8 byte "
                     "sequence from index 1"},
        FailedLookup{"NoChartsTable", "", "DROP TABLE charts",
                     "Lost score for chart \"songs/a/exh.ksh\", could not search new db: no such "
                     "table: charts"},
        FailedLookup{"ChartsWithoutHash", "",
                     "DROP TABLE charts; CREATE TABLE charts (path TEXT); "
                     "INSERT INTO charts VALUES ('songs/a/exh.ksh')",
                     "Lost score for chart \"songs/a/exh.ksh\", could not search new db: no such "
                     "column: hash"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// One column value that the typed read must refuse. The untyped flag picks the table without
// declared types, for values such as '5' in score that a typed column would convert on insert.
struct RefusedValue {
  const char* name;
  const char* column;
  const char* value;
  bool untyped;
  // What the line says after the row's name.
  const char* reason;
};

void PrintTo(const RefusedValue& c, std::ostream* os) { *os << c.column << " = " << c.value; }

class RefusedValues : public ScoreRecovery, public ::testing::WithParamInterface<RefusedValue> {};

// A row whose values the typed reads refuse is lost with a line that names the
// row by what can be read of it and gives the column and the read's reason. A
// refused diffid is lost before any lookup is made, so its chart is not named.
TEST_P(RefusedValues, LoseTheRowWithItsReason) {
  if (GetParam().untyped) files.old_db.exec(kUntypedOldScores);
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  // Rows that a diffid read wider than 32 bits would find.
  add_old_difficulty(-1, "'songs/a/exh.ksh'");
  add_old_difficulty(4294967296, "'songs/a/exh.ksh'");
  // This row is readable and added first, so the refused one must be reported as row 2. Its
  // timestamp of 5 differs from the plain 1600000000, so neither row could pass for a duplicate of
  // the other.
  add_old_score({{"timestamp", "5"}});
  add_old_score({{GetParam().column, GetParam().value}});

  const std::string column = GetParam().column;
  const std::string chart = column == "diffid" ? "" : " for chart \"songs/a/exh.ksh\"";
  // The timestamp helps to find the row again, so it is given unless it is the very column that
  // was refused.
  const std::string timestamp = column == "timestamp" ? "" : " (timestamp 1600000000)";
  EXPECT_EQ(recover_counts(), std::make_pair(1, 2));
  EXPECT_EQ(console.out,
            "Recovering Scores\n"
            "Added score for chart with hash: hash-a\n"
            "Lost score" +
                chart + " in row 2 of old scores" + timestamp + ", could not read its " + column +
                ": " + GetParam().reason + "\n");
  EXPECT_EQ(new_score_count(), "1");
}

// The index in each message is the column's place in the phase's query: diffid 0, score 1, crit 2,
// near 3, miss 4, gauge 5, gameflags 6, timestamp 7. A change to that order changes these texts.
// The value 4294967296 is 2^32, one past the unsigned 32-bit range. A wrong type names the column
// in its message, while a number out of range gives the value and index alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedValues,
    ::testing::Values(
        RefusedValue{"DiffidNegative", "diffid", "-1", false, "Integer -1 out of range at index 0"},
        RefusedValue{"DiffidAbove32Bits", "diffid", "4294967296", false,
                     "Integer 4294967296 out of range at index 0"},
        RefusedValue{"DiffidNull", "diffid", "NULL", false,
                     "Invalid column type Null at index: 0, name: diffid"},
        RefusedValue{"ScoreNegative", "score", "-1", false, "Integer -1 out of range at index 1"},
        RefusedValue{"ScoreAbove32Bits", "score", "4294967296", false,
                     "Integer 4294967296 out of range at index 1"},
        RefusedValue{"CritNegative", "crit", "-1", false, "Integer -1 out of range at index 2"},
        RefusedValue{"CritAbove32Bits", "crit", "4294967296", false,
                     "Integer 4294967296 out of range at index 2"},
        RefusedValue{"NearNegative", "near", "-1", false, "Integer -1 out of range at index 3"},
        RefusedValue{"NearAbove32Bits", "near", "4294967296", false,
                     "Integer 4294967296 out of range at index 3"},
        RefusedValue{"MissNegative", "miss", "-1", false, "Integer -1 out of range at index 4"},
        RefusedValue{"MissAbove32Bits", "miss", "4294967296", false,
                     "Integer 4294967296 out of range at index 4"},
        RefusedValue{"GameflagsNegative", "gameflags", "-1", false,
                     "Integer -1 out of range at index 6"},
        RefusedValue{"GameflagsAbove32Bits", "gameflags", "4294967296", false,
                     "Integer 4294967296 out of range at index 6"},
        RefusedValue{"GaugeNull", "gauge", "NULL", false,
                     "Invalid column type Null at index: 5, name: gauge"},
        RefusedValue{"GaugeText", "gauge", "'97.5'", true,
                     "Invalid column type Text at index: 5, name: gauge"},
        RefusedValue{"ScoreDigitText", "score", "'5'", true,
                     "Invalid column type Text at index: 1, name: score"},
        RefusedValue{"TimestampReal", "timestamp", "1600000000.0", true,
                     "Invalid column type Real at index: 7, name: timestamp"},
        RefusedValue{"TimestampNull", "timestamp", "NULL", false,
                     "Invalid column type Null at index: 7, name: timestamp"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Only the first refused column is told; a timestamp that cannot be read
// either leaves the row without one.
TEST_F(ScoreRecovery, UnreadableRowIsToldOnceByItsFirstRefusedColumn) {
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  // The first row stops at diffid, so its bad score goes unmentioned and no chart is known. The
  // second gets through the lookup and stops at crit, before gauge is reached, so its line can
  // name the chart.
  add_old_score({{"diffid", "-1"}, {"score", "-1"}, {"timestamp", "NULL"}});
  add_old_score({{"crit", "-1"}, {"gauge", "NULL"}, {"timestamp", "NULL"}});

  EXPECT_EQ(recover_counts(), std::make_pair(0, 2));
  EXPECT_EQ(console.out,
            "Recovering Scores\n"
            "Lost score in row 1 of old scores, could not read its diffid: Integer -1 out of "
            "range at index 0\n"
            "Lost score for chart \"songs/a/exh.ksh\" in row 2 of old scores, could not read its "
            "crit: Integer -1 out of range at index 2\n");
}

TEST_F(ScoreRecovery, SkipsDuplicatesAndASecondRunAddsNothing) {
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  add_old_score({{"timestamp", "1"}});
  // Only the hash and the timestamp decide what a duplicate is: this row has another score but the
  // same pair (hash-a, 1), so it is skipped and the first one stays.
  add_old_score({{"timestamp", "1"}, {"score", "5"}});
  add_old_score({{"timestamp", "-2"}});

  EXPECT_EQ(recover_counts(), std::make_pair(2, 3));
  EXPECT_EQ(console.out,
            "Recovering Scores\n"
            "Added score for chart with hash: hash-a\n"
            "Skipping duplicate with (hash, timestamp): (hash-a, 1)\n"
            "Added score for chart with hash: hash-a\n");

  console.out.clear();
  // In the second run the rows added by the first are the copies that are found, so all three are
  // skipped, yet each still counts as seen.
  EXPECT_EQ(recover_counts(), std::make_pair(0, 3));
  EXPECT_EQ(console.out,
            "Recovering Scores\n"
            "Skipping duplicate with (hash, timestamp): (hash-a, 1)\n"
            "Skipping duplicate with (hash, timestamp): (hash-a, 1)\n"
            "Skipping duplicate with (hash, timestamp): (hash-a, -2)\n");
  EXPECT_EQ(files.new_db.rows("SELECT score, timestamp FROM scores ORDER BY rowid"),
            (Table{{"9876543", "1"}, {"9876543", "-2"}}));
}

TEST_F(ScoreRecovery, FailedInsertPrintsTheWholeScore) {
  files.new_db.exec(kNewScoresWithoutChartHash);
  add_chart(1, "songs/a/exh.ksh", "3f786850e387550fdab836ed7e6dc881de23001b");
  // The hash holds a real tab, which the printed form must show as a backslash and a t.
  add_chart(2, "songs/b/exh.ksh", "tab\there");
  add_old_score({{"gauge", "100.0"}, {"timestamp", "-1"}});
  // This score has no chart in the old database, so it is lost before a Score is put together and
  // gets the short line between the two long ones.
  add_old_score({{"diffid", "7"}});
  add_old_score({{"diffid", "2"}, {"gauge", "0.0000001"}, {"score", "0"}});

  EXPECT_EQ(recover_counts(), std::make_pair(0, 3));
  EXPECT_EQ(console.out,
            "Recovering Scores\n"
            "Lost valid score: Score {\n"
            "    hash: \"3f786850e387550fdab836ed7e6dc881de23001b\",\n"
            "    score: 9876543,\n"
            "    crit: 1200,\n"
            "    near: 34,\n"
            "    miss: 5,\n"
            "    gauge: 100.0,\n"
            "    gameflags: 2,\n"
            "    timestamp: -1,\n"
            "}, could not search new db for a copy of it: no such column: chart_hash\n"
            "Lost score with missing chart in old db\n"
            "Lost valid score: Score {\n"
            "    hash: \"tab\\there\",\n"
            "    score: 0,\n"
            "    crit: 1200,\n"
            "    near: 34,\n"
            "    miss: 5,\n"
            "    gauge: 0.0000001,\n"
            "    gameflags: 2,\n"
            "    timestamp: 1600000000,\n"
            "}, could not search new db for a copy of it: no such column: chart_hash\n");
  EXPECT_EQ(new_score_count(), "0");
}

// A score that the new database refuses is lost, and its closing line says why.
TEST_F(ScoreRecovery, RefusedInsertTellsWhy) {
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  // The search for a copy only reads and does not fire the trigger, so the score fails at the
  // insert itself. The text given to RAISE is what SQLite reports as the error message.
  files.new_db.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON scores BEGIN SELECT RAISE(ABORT, 'refused'); END");
  add_old_score({});

  EXPECT_EQ(recover_counts(), std::make_pair(0, 1));
  const std::string closing = "}, could not add it to new db: refused\n";
  // Stops the test when the output is shorter than the closing line; otherwise the unsigned
  // subtraction below would wrap and substr would throw.
  ASSERT_GE(console.out.size(), closing.size());
  EXPECT_EQ(console.out.substr(console.out.size() - closing.size()), closing) << console.out;
  EXPECT_EQ(new_score_count(), "0");
}

// Rows before a damaged page are taken; the failed step counts once, ends the scan and is told.
TEST_F(ScoreRecovery, FailedStepCountsOnceAndEndsTheScan) {
  files.old_db.exec("BEGIN");
  // 300 rows with a 300-byte blob each take about 90000 bytes, which spreads the table over many
  // pages. A diffid of -1 gives each readable row a predictable line and needs no chart. One
  // transaction saves a commit per row.
  for (int i = 0; i < 300; ++i) add_old_score({{"diffid", "-1"}, {"hitstats", "zeroblob(300)"}});
  files.old_db.exec("COMMIT");
  const std::string page_size = files.old_db.value("PRAGMA page_size");
  const std::string page_count = files.old_db.value("PRAGMA page_count");
  {
    // The last page is the rightmost leaf of the scores table, read last.
    std::fstream file(files.old_path, std::ios::in | std::ios::out | std::ios::binary);
    // Pages are stored back to back, so the last one starts after all the others: with 30 pages of
    // 4096 bytes that is byte 29 * 4096 = 118784. The stream closes at the end of this block,
    // which puts the bytes in the file before it is read again.
    file.seekp((std::stol(page_count) - 1) * std::stol(page_size));
    file << std::string(std::stoul(page_size), '\xff');
  }
  // A connection of its own: the fixture's one would still read its cached pages.
  testing::TestDb reader(files.old_path);
  int readable = 0;
  sqlite3_stmt* stmt = nullptr;
  // How many rows come before the damage depends on the page layout, so it is counted with plain
  // SQLite calls and not written down as a number.
  ASSERT_EQ(sqlite3_prepare_v2(reader.handle(), "SELECT rowid FROM scores", -1, &stmt, nullptr),
            SQLITE_OK);
  int rc = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) ++readable;
  sqlite3_finalize(stmt);
  // A scan that ended normally would mean that the damaged page was not reached, and the rest of
  // the test would prove nothing.
  ASSERT_NE(rc, SQLITE_DONE) << "the damage went unnoticed";
  ASSERT_GT(readable, 0);

  std::string lines = "Recovering Scores\n";
  for (int row = 1; row <= readable; ++row) {
    lines += "Lost score in row " + std::to_string(row) +
             " of old scores (timestamp 1600000000), could not read its diffid: Integer -1 out of "
             "range at index 0\n";
  }
  // The extra one is the failed step, which counts as a row seen although it delivered none.
  EXPECT_EQ(recover_counts(), std::make_pair(0, readable + 1));
  EXPECT_EQ(
      console.out,
      lines + "Could not read the rest of the old scores: database disk image is malformed\n");
}

// A new database that fails as a whole, or a score that fails alone, at a
// statement of the phase on the new database.
struct NewDbFailure {
  const char* name;
  // Done to the files and the phase's new connection before the phase runs.
  void (*befall)(testing::GameFiles& files, db::Connection& new_db);
  // The end of the line of the score that meets the failure.
  const char* reason;
  // The family of the error the phase ends with, or nullptr when it goes on.
  const char* stop_family;
};

void PrintTo(const NewDbFailure& c, std::ostream* os) { *os << c.name; }

class NewDbFailures : public ScoreRecovery, public ::testing::WithParamInterface<NewDbFailure> {
 protected:
  // The phase on connections of its own, as recover() runs it, after `befall`.
  db::Result<ScoreCounts> recover_after_failure() {
    auto old_db = db::Connection::open(files.old_path);
    auto new_db = db::Connection::open(files.new_path);
    EXPECT_TRUE(old_db && new_db);
    EXPECT_TRUE(db::execute(*new_db, "PRAGMA foreign_keys = OFF").has_value());
    // A lock that another program holds is waited for only briefly here.
    sqlite3_busy_timeout(testing::raw_handle(*new_db), 1);
    // This must come after the connection is opened, since a case may set a limit that holds for
    // that connection alone, and before the first score is read.
    GetParam().befall(files, *new_db);
    auto counts = recover_scores(*old_db, *new_db, console);
    EXPECT_TRUE(new_db->close().has_value());
    EXPECT_TRUE(old_db->close().has_value());
    if (!counts) {
      // Each failure here lies in the new database, and the error has to say so for the caller to
      // know which of the two files is at fault.
      EXPECT_EQ(counts.error().database, RunDatabase::new_db);
      return tl::make_unexpected(std::move(counts).error().error);
    }
    return *counts;
  }
};

// A new database that is gone, or that another program holds past the busy
// wait, ends the phase with its error right after the line of the score that
// met it; what was added before stays. A score that fails alone is lost with
// its line, and the phase goes on to the last row.
TEST_P(NewDbFailures, EndThePhaseOnlyWhenTheRunCannotGoOn) {
  // Enough scores to need a page beyond those the new file already has, which the full disk case
  // depends on.
  constexpr int kScores = 120;
  add_chart(1, "songs/a/exh.ksh", "hash-a");
  files.old_db.exec("BEGIN");
  // Distinct timestamps keep the scores from being duplicates of each other. They also decide the
  // trigger case, where even ones are refused: 60 of the 120 are added, and the last, 120, is
  // refused, so the reason still ends the console text.
  for (int timestamp = 1; timestamp <= kScores; ++timestamp) {
    add_old_score({{"timestamp", std::to_string(timestamp)}});
  }
  files.old_db.exec("COMMIT");

  const auto counts = recover_after_failure();
  const std::string reason = GetParam().reason;
  ASSERT_GT(console.out.size(), reason.size() + 1);
  EXPECT_EQ(console.out.substr(console.out.size() - reason.size() - 1), reason + "\n")
      << console.out;
  std::size_t added = 0;
  // Moving one past each match keeps find from returning the same line again.
  for (std::size_t at = 0; (at = console.out.find("Added score", at)) != std::string::npos; ++at) {
    ++added;
  }
  // Each line that announces an added score must have its row in the table, also when the phase
  // ended early, so nothing announced was rolled back.
  EXPECT_EQ(std::to_string(added), new_score_count()) << console.out;

  if (GetParam().stop_family == nullptr) {
    ASSERT_TRUE(counts) << counts.error().description();
    // A phase that goes on has to see all 120 rows, the refused ones included.
    EXPECT_EQ(counts->rows_seen, kScores);
    EXPECT_EQ(counts->scores_added, static_cast<int>(added));
    return;
  }
  ASSERT_FALSE(counts) << console.out;
  const auto* failure = counts.error().as<db::SqliteFailure>();
  ASSERT_NE(failure, nullptr) << counts.error().description();
  // The extended result code is reduced to the name of its family, so a case need not state which
  // variant SQLite reports.
  EXPECT_EQ(db::result_code_name(failure->extended_code), GetParam().stop_family);
  // Its line is the last; the scores after it were not tried.
  EXPECT_EQ(console.out.find(reason), console.out.size() - reason.size() - 1);
}

// The list is built in a function because one case depends on the platform, and a preprocessor
// condition inside the arguments of a macro is undefined. In the locked case BEGIN IMMEDIATE takes
// the write lock but still lets others read, so both lookups and the search for a copy succeed and
// only the insert has to wait.
std::vector<NewDbFailure> new_db_failures() {
  std::vector<NewDbFailure> cases = {
      // Held to the pages it has, as a full disk holds it: the first scores fit.
      NewDbFailure{"FullOnceItsPagesAreUsed",
                   [](testing::GameFiles&, db::Connection& new_db) {
                     // SQLite does not lower this limit below the current size of the database, so
                     // asking for 1 page fixes it at the present page count. The limit belongs to
                     // the connection, so it is set on the one the phase uses.
                     ASSERT_TRUE(db::lookup<std::int64_t>(new_db, "PRAGMA max_page_count = 1"));
                   },
                   "}, could not add it to new db: database or disk is full", "DiskFull"},
      NewDbFailure{"ChartsDamaged",
                   [](testing::GameFiles& files, db::Connection&) {
                     // The chart is looked up first, so the score is lost before it is read in
                     // full and its line names just the path.
                     testing::damage_new_table(files, "charts");
                   },
                   "Lost score for chart \"songs/a/exh.ksh\", could not search new db: database "
                   "disk image is malformed",
                   "DatabaseCorrupt"},
      NewDbFailure{"ScoresDamaged",
                   [](testing::GameFiles& files, db::Connection&) {
                     // Here the chart is still found, and the damage is met by the search for a
                     // copy, one step before the insert.
                     testing::damage_new_table(files, "scores");
                   },
                   "}, could not search new db for a copy of it: database disk image is "
                   "malformed",
                   "DatabaseCorrupt"},
      NewDbFailure{
          "LockedByAnotherWriter",
          [](testing::GameFiles& files, db::Connection&) { files.new_db.exec("BEGIN IMMEDIATE"); },
          "}, could not add it to new db: database is locked", "DatabaseBusy"},
      NewDbFailure{"RefusedByATrigger",
                   [](testing::GameFiles& files, db::Connection&) {
                     // ABORT undoes the one refused statement and leaves earlier inserts alone, so
                     // this counts as the failure of a single score and the phase goes on.
                     files.new_db.exec(
                         "CREATE TRIGGER refuse BEFORE INSERT ON scores WHEN NEW.timestamp % 2 = "
                         "0 BEGIN SELECT RAISE(ABORT, 'refused'); END");
                   },
                   "}, could not add it to new db: refused", nullptr},
  };
#ifndef _WIN32
  // A file open for writing can be moved away only where POSIX rules; SQLite
  // notices it there at the next write.
  cases.push_back(NewDbFailure{
      "MovedAway",
      [](testing::GameFiles& files, db::Connection&) {
        std::filesystem::rename(files.new_path, files.new_path + ".moved");
      },
      "}, could not add it to new db: attempt to write a readonly database", "ReadOnly"});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, NewDbFailures, ::testing::ValuesIn(new_db_failures()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct UnusableTable {
  const char* name;
  const char* change;
  const char* message;
};

void PrintTo(const UnusableTable& c, std::ostream* os) { *os << c.name; }

// Needs no charts or scores, so each test makes its own files and console and does without the
// ScoreRecovery fixture.
class UnusableOldScores : public ::testing::TestWithParam<UnusableTable> {};

TEST_P(UnusableOldScores, EndThePhaseBeforeAnyRow) {
  testing::GameFiles files;
  testing::CapturedConsole console;
  files.old_db.exec(GetParam().change);
  // A scores table that cannot be queried fails the phase as a whole, unlike a bad row or a
  // damaged page, which are told on the console and still give counts. The heading is printed by
  // then, and the reason travels in the returned error alone.
  const auto counts = recover(files, console);
  ASSERT_FALSE(counts.has_value());
  const auto* failure = counts.error().as<db::SqliteFailure>();
  ASSERT_NE(failure, nullptr) << counts.error().description();
  EXPECT_EQ(failure->message, GetParam().message);
  EXPECT_EQ(console.out, "Recovering Scores\n");
}

// The second table has the other seven columns that the phase reads, so gauge is the one that the
// message must name.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableOldScores,
    ::testing::Values(UnusableTable{"NoTable", "DROP TABLE scores", "no such table: scores"},
                      UnusableTable{"NoGaugeColumn",
                                    "DROP TABLE scores; CREATE TABLE scores (score INTEGER, crit "
                                    "INTEGER, near INTEGER, miss INTEGER, gameflags INTEGER, "
                                    "timestamp INTEGER, diffid INTEGER)",
                                    "no such column: gauge"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge
