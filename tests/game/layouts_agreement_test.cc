// The second dialog's check answers for the run: over pairs whose one item
// stands at the edge of a column's read rule, the check finds a song exactly
// where the run's recoveries carry the item over.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "db/connection.h"
#include "game/pair_probe.h"
#include "run/collection_recovery.h"

#include "run/score_recovery.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"

namespace scorebridge::game {
namespace {

// One old item and the new songs, empty but for what a case adds; every
// column that the check does not look at is one the run reads.
struct AgreementCase {
  const char* name;
  const char* old_sql;
  const char* new_sql;
  bool carried;
};

void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }

// Whether the check finds a song of the old database in the new one.
bool check_finds_a_song(const testing::GameFiles& files) {
  const NewProbe probe = probe_new_database(files.new_path, files.old_path);
  EXPECT_EQ(probe.content, DatabaseContent::NewLayout);
  return probe.links.kind == PairLinks::Kind::Some;
}

// Whether the run's recoveries carry a score or a collection entry over.
bool run_carries_an_item(testing::GameFiles& files) {
  auto old_db = db::Connection::open(files.old_path);
  auto new_db = db::Connection::open(files.new_path);
  EXPECT_TRUE(old_db && new_db);
  if (!old_db || !new_db) return false;
  testing::CapturedConsole console;
  const auto scores = recover_scores(*old_db, *new_db, console);
  EXPECT_TRUE(scores) << scores.error().error.description();
  // An unreadable collection name comes back before any entry is added.
  const auto collections = recover_collections(*old_db, *new_db, console);
  EXPECT_TRUE(collections || std::holds_alternative<UnreadableCollectionName>(collections.error()));
  return files.new_db.value("SELECT count(*) FROM scores") != "0" ||
         files.new_db.value("SELECT count(*) FROM collections") != "0";
}

class CheckAndRun : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(CheckAndRun, FindTheSameSongs) {
  testing::GameFiles files;
  files.old_db.exec(GetParam().old_sql);
  files.new_db.exec(GetParam().new_sql);

  const bool check = check_finds_a_song(files);
  const bool run = run_carries_an_item(files);

  EXPECT_EQ(check, run) << "the check and the run disagree";
  EXPECT_EQ(run, GetParam().carried);
}

// A score of chart `diffid` (an SQL value) whose other columns the run reads.
#define SCORE_OF(diffid)                                                              \
  "INSERT INTO scores(score, crit, near, miss, gauge, gameflags, timestamp, diffid) " \
  "VALUES (9000000, 1000, 20, 3, 0.75, 0, 1700000001, " diffid ");"
// Scores whose chart id keeps the stored type it is given.
#define UNTYPED_SCORES                                                                  \
  "DROP TABLE scores; CREATE TABLE scores (score, crit, near, miss, gauge, gameflags, " \
  "timestamp, diffid);"
#define UNTYPED_COLLECTIONS "DROP TABLE collections; CREATE TABLE collections (collection, mapid);"
// Chart 1 of the old database, at the path of kNewChart.
#define OLD_CHART "INSERT INTO difficulties(rowid, path) VALUES (1, 'songs/a/exh.ksh');"
// A path that is no UTF-8: a lone continuation byte.
#define NOT_UTF8_PATH "CAST(X'736F6E67732F80' AS TEXT)"

constexpr const char* kNewChart = "INSERT INTO charts(path, hash) VALUES ('songs/a/exh.ksh', 'h');";
constexpr const char* kEntry =
    "INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');"
    "INSERT INTO collections(collection, mapid) VALUES ('fav', 1);";
constexpr const char* kNewFolder = "INSERT INTO folders(rowid, path) VALUES (1, 'songs/a');";

INSTANTIATE_TEST_SUITE_P(
    Rules, CheckAndRun,
    ::testing::Values(
        // A score's chart id: an unsigned 32-bit integer.
        AgreementCase{"ScoreOfALinkedChart", SCORE_OF("1") OLD_CHART, kNewChart, true},
        AgreementCase{"ChartIdAtTheTopOfItsRange",
                      SCORE_OF("4294967295") "INSERT INTO difficulties(rowid, path) VALUES "
                                             "(4294967295, 'songs/a/exh.ksh');",
                      kNewChart, true},
        AgreementCase{"ChartIdAboveItsRange",
                      SCORE_OF("4294967296") "INSERT INTO difficulties(rowid, path) VALUES "
                                             "(4294967296, 'songs/a/exh.ksh');",
                      kNewChart, false},
        AgreementCase{"NegativeChartId",
                      SCORE_OF("-1") "INSERT INTO difficulties(rowid, path) VALUES "
                                     "(-1, 'songs/a/exh.ksh');",
                      kNewChart, false},
        AgreementCase{"RealChartId", UNTYPED_SCORES SCORE_OF("1.0") OLD_CHART, kNewChart, false},
        AgreementCase{"TextChartId", UNTYPED_SCORES SCORE_OF("'1'") OLD_CHART, kNewChart, false},
        // A chart's path: a text in UTF-8, matched as the new column matches.
        AgreementCase{
            "ChartPathNotUtf8",
            SCORE_OF("1") "INSERT INTO difficulties(rowid, path) VALUES (1, " NOT_UTF8_PATH ");",
            "INSERT INTO charts(path, hash) VALUES (" NOT_UTF8_PATH ", 'h');", false},
        AgreementCase{"ChartPathAsABlob",
                      SCORE_OF("1") "INSERT INTO difficulties(rowid, path) VALUES (1, "
                                    "CAST('songs/a/exh.ksh' AS BLOB));",
                      kNewChart, false},
        AgreementCase{"ChartPathInAnotherCaseUnderNoCase", SCORE_OF("1") OLD_CHART,
                      "DROP TABLE charts; CREATE TABLE charts (path TEXT COLLATE NOCASE, hash);"
                      "INSERT INTO charts(path, hash) VALUES ('SONGS/A/EXH.KSH', 'h');",
                      true},
        // A new chart's hash: a text in UTF-8, of the chart that the lookup yields first.
        AgreementCase{"HashNull", SCORE_OF("1") OLD_CHART,
                      "INSERT INTO charts(path, hash) VALUES ('songs/a/exh.ksh', NULL);", false},
        AgreementCase{"HashNotUtf8", SCORE_OF("1") OLD_CHART,
                      "INSERT INTO charts(path, hash) VALUES ('songs/a/exh.ksh', "
                      "CAST(X'80' AS TEXT));",
                      false},
        AgreementCase{"SharedPathFirstChartsHashUnreadable", SCORE_OF("1") OLD_CHART,
                      "INSERT INTO charts(rowid, path, hash) VALUES (1, 'songs/a/exh.ksh', NULL),"
                      "(2, 'songs/a/exh.ksh', 'h');",
                      false},
        AgreementCase{"SharedPathFirstChartsHashReadable", SCORE_OF("1") OLD_CHART,
                      "INSERT INTO charts(rowid, path, hash) VALUES (1, 'songs/a/exh.ksh', 'h'),"
                      "(2, 'songs/a/exh.ksh', X'00');",
                      true},
        AgreementCase{"ALaterScoreOfAnotherChartLinks",
                      SCORE_OF("1") SCORE_OF("2") "INSERT INTO difficulties(rowid, path) VALUES "
                                                  "(1, 'songs/a/exh.ksh'), (2, 'songs/b/exh.ksh');",
                      "INSERT INTO charts(rowid, path, hash) VALUES (1, 'songs/a/exh.ksh', NULL),"
                      "(2, 'songs/a/exh.ksh', 'h'), (3, 'songs/b/exh.ksh', 'h2');",
                      true},
        // An entry: its collection's name a text, its song id an unsigned
        // 32-bit integer, its song's path a text in UTF-8.
        AgreementCase{"EntryOfALinkedFolder", kEntry, kNewFolder, true},
        AgreementCase{"SongIdAtTheTopOfItsRange",
                      "INSERT INTO maps(rowid, path) VALUES (4294967295, 'songs/a');"
                      "INSERT INTO collections(collection, mapid) VALUES ('fav', 4294967295);",
                      kNewFolder, true},
        AgreementCase{"SongIdAboveItsRange",
                      "INSERT INTO maps(rowid, path) VALUES (4294967296, 'songs/a');"
                      "INSERT INTO collections(collection, mapid) VALUES ('fav', 4294967296);",
                      kNewFolder, false},
        AgreementCase{"RealSongId",
                      UNTYPED_COLLECTIONS "INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');"
                                          "INSERT INTO collections VALUES ('fav', 1.0);",
                      kNewFolder, false},
        AgreementCase{"CollectionNameNull",
                      "INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');"
                      "INSERT INTO collections(collection, mapid) VALUES (NULL, 1);",
                      kNewFolder, false},
        AgreementCase{"SongPathNotUtf8",
                      "INSERT INTO maps(rowid, path) VALUES (1, " NOT_UTF8_PATH ");"
                      "INSERT INTO collections(collection, mapid) VALUES ('fav', 1);",
                      "INSERT INTO folders(rowid, path) VALUES (1, " NOT_UTF8_PATH ");", false},
        // A new song folder's id: a signed 32-bit integer, of the folder that
        // the lookup yields first.
        AgreementCase{"FolderIdAtTheBottomOfItsRange", kEntry,
                      "INSERT INTO folders(rowid, path) VALUES (-2147483648, 'songs/a');", true},
        AgreementCase{"FolderIdAboveItsRange", kEntry,
                      "INSERT INTO folders(rowid, path) VALUES (2147483648, 'songs/a');", false},
        AgreementCase{"SharedPathFirstFolderIdUnreadable", kEntry,
                      "INSERT INTO folders(rowid, path) VALUES (-2147483649, 'songs/a'),"
                      "(5, 'songs/a');",
                      false},
        AgreementCase{"SharedPathFirstFolderIdReadable", kEntry,
                      "INSERT INTO folders(rowid, path) VALUES (5, 'songs/a'),"
                      "(2147483648, 'songs/a');",
                      true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::game
