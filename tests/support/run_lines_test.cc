// The classifier of a run's lines: each kind of line that a run prints, in the
// phase where it stands, with what it names; a line out of its place, or one
// that only begins like a known kind, is of no known kind.

#include "support/run_lines.h"

#include "support/sentences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scorebridge::testing {
namespace {

struct Case {
  const char* name;
  std::string before;  // lines that come before it, which set the phase
  std::string line;
  LineKind kind;
  std::string hash = "";
  std::string collection = "";
  std::string reason = "";
};

const std::string kPicks = "select your old db\nselect your new db\n0\n";
const std::string kScores = kPicks + "Recovering Scores\n";
const std::string kForm = kScores +
                          "Lost valid score: Score {\n"
                          "    hash: \"abc\",\n";
const std::string kCollections = kScores + "Recovering Collections\n";
const std::string kSummary = kCollections + "Done!\n--------------------------\nSummary:\n";

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RunLines : public ::testing::TestWithParam<Case> {};

TEST_P(RunLines, TellsKindAndWhatItNames) {
  const Case& c = GetParam();
  const std::vector<RunLine> lines = read_run_lines(c.before + c.line + "\n");
  ASSERT_FALSE(lines.empty());
  const RunLine& line = lines.back();
  EXPECT_EQ(kind_name(line.kind), kind_name(c.kind)) << c.line;
  EXPECT_EQ(line.text, c.line);
  EXPECT_EQ(line.hash, c.hash);
  EXPECT_EQ(line.collection, c.collection);
  EXPECT_EQ(line.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, RunLines,
    ::testing::Values(
        Case{"SelectOld", "", "select your old db", LineKind::SelectOld},
        Case{"SelectNew", "select your old db\n", "select your new db", LineKind::SelectNew},
        Case{"ForeignKeys", "select your old db\nselect your new db\n", "0", LineKind::ForeignKeys},
        Case{"ScoresHeading", kPicks, "Recovering Scores", LineKind::ScoresHeading},
        Case{"Added", kScores, "Added score for chart with hash: h1", LineKind::ScoreAdded, "h1"},
        Case{"Duplicate", kScores, "Skipping duplicate with (hash, timestamp): (h, 2), 7)",
             LineKind::ScoreDuplicate, "h, 2)"},
        Case{"ChartNotInOld", kScores, "Lost score with missing chart in old db",
             LineKind::ScoreChartNotInOld},
        Case{"OldSearchFailed", kScores,
             "Lost score, could not search old db for its chart: disk I/O error",
             LineKind::ScoreOldSearchFailed, "", "", "disk I/O error"},
        Case{"ChartNotInNew", kScores, "Lost score for chart \"a/b.ksh\" not found in new db.",
             LineKind::ScoreChartNotInNew},
        Case{"NewSearchFailed", kScores,
             "Lost score for chart \"a/b.ksh\", could not search new db: database is locked",
             LineKind::ScoreNewSearchFailed, "", "", "database is locked"},
        Case{"RowUnread", kScores,
             "Lost score in row 7 of old scores, could not read its diffid: Invalid column type "
             "Text at index: 0, name: diffid",
             LineKind::ScoreRowUnread, "", "",
             "Invalid column type Text at index: 0, name: diffid"},
        Case{"RowOfAChartUnread", kScores,
             "Lost score for chart \"a\" in row 2 of old scores (timestamp 5), could not read its "
             "score: Integer -1 out of range at index 1",
             LineKind::ScoreRowUnread, "", "", "Integer -1 out of range at index 1"},
        Case{"Form", kScores, "Lost valid score: Score {", LineKind::ScoreForm},
        Case{"FormHash", kScores + "Lost valid score: Score {\n", "    hash: \"abc\",",
             LineKind::ScoreFormField, "abc"},
        Case{"NotAdded", kForm, "}, could not add it to new db: database or disk is full",
             LineKind::ScoreNotAdded, "", "", "database or disk is full"},
        Case{"CopyNotSearched", kForm,
             "}, could not search new db for a copy of it: disk I/O error",
             LineKind::ScoreCopyNotSearched, "", "", "disk I/O error"},
        Case{"AFormCutShort", kForm, "Added score for chart with hash: h1", LineKind::Unknown},
        Case{"ScoresRestUnread", kScores,
             "Could not read the rest of the old scores: disk I/O error",
             LineKind::ScoresRestUnread, "", "", "disk I/O error"},
        Case{"ScoreLineAfterItsPhase", kCollections, "Added score for chart with hash: h1",
             LineKind::Unknown},
        Case{"CollectionsHeading", kScores, "Recovering Collections", LineKind::CollectionsHeading},
        Case{"EntryIdUnread", kCollections,
             "poobie, lost entry 3 to \"Fav\", could not read its mapid: Invalid column type Null "
             "at index: 0, name: mapid",
             LineKind::EntryIdUnread, "", "Fav",
             "Invalid column type Null at index: 0, name: mapid"},
        Case{"EntryIdUnreadWithoutNumber", kCollections,
             "poobie, lost entry x to \"Fav\", could not read its mapid: r", LineKind::Unknown},
        Case{"EntryNotInOld", kCollections, "Lost entry to \"Fav\" chart id 42 not found in old db",
             LineKind::EntryNotInOld, "", "Fav"},
        Case{"EntryOldSearchFailed", kCollections,
             "Lost entry to \"Fav\" chart id 42, could not search old db: disk I/O error",
             LineKind::EntryOldSearchFailed, "", "Fav", "disk I/O error"},
        Case{"EntryNotInNew", kCollections,
             "Collection entry to Hard \"ones\" lost, no song at \"songs/x\" in new db",
             LineKind::EntryNotInNew, "", "Hard \"ones\""},
        Case{
            "EntryNewSearchFailed", kCollections,
            "Collection entry to Fav lost, could not search new db for \"songs/x\": disk I/O error",
            LineKind::EntryNewSearchFailed, "", "Fav", "disk I/O error"},
        Case{"EntryNotAdded", kCollections, "Failed enrty (Fav,2) to database or disk is full",
             LineKind::EntryNotAdded, "", "Fav", "database or disk is full"},
        Case{"CollectionRestUnread", kCollections,
             "Could not read the rest of the old collection \"Fav\": disk I/O error",
             LineKind::CollectionRestUnread, "", "Fav", "disk I/O error"},
        Case{"EntryLineWithoutItsEnd", kCollections, "Lost entry to \"Fav\" chart id 42",
             LineKind::Unknown},
        Case{"Done", kCollections, "Done!", LineKind::Done},
        Case{"Dashes", kCollections + "Done!\n", "--------------------------", LineKind::Dashes},
        Case{"SummaryHeading", kCollections + "Done!\n--------------------------\n",
             "Summary:", LineKind::SummaryHeading},
        Case{"ScoresRecovered", kSummary, "Recovered 3/7 scores", LineKind::ScoresRecovered},
        Case{"ScoresRecoveredWithMore", kSummary, "Recovered 3/7 scores!", LineKind::Unknown},
        Case{"CollectionRecovered", kSummary,
             "Songs recovered for collection \"a\": b\": 2/3, the rest could not be read",
             LineKind::CollectionRecovered, "", "a\": b"},
        Case{"PressReturn", kSummary, "press return to close...", LineKind::PressReturn},
        Case{"DoneTooEarly", kScores, "Done!", LineKind::Unknown}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RunLines, SummaryLinesCarryTheirCounts) {
  const auto lines =
      read_run_lines(kSummary +
                     "Recovered 3/7 scores\nSongs recovered for collection \"F\": 1/4\n"
                     "Songs recovered for collection \"G\": 0/2, the rest could not be "
                     "read\n");
  ASSERT_GE(lines.size(), 3u);
  const RunLine& scores = lines[lines.size() - 3];
  EXPECT_EQ(scores.added, 3);
  EXPECT_EQ(scores.of, 7);
  const RunLine& whole = lines[lines.size() - 2];
  EXPECT_EQ(whole.collection, "F");
  EXPECT_EQ(whole.added, 1);
  EXPECT_EQ(whole.of, 4);
  EXPECT_FALSE(whole.rest_unread);
  EXPECT_TRUE(lines.back().rest_unread);
}

// One collection's name may begin another's, and hold the mark that ends a
// name in a line: a line names the collection whose whole name fits it.
TEST(RunLines, ALineNamesTheCollectionWholeNameFits) {
  const auto lines =
      read_run_lines(kCollections +
                     "Collection entry to a lost, b lost, no song at \"s\" in new db\n"
                     "Failed enrty (a,b,3) to disk I/O error\n");
  ASSERT_GE(lines.size(), 2u);
  const RunLine& not_in_new = lines[lines.size() - 2];
  EXPECT_TRUE(names_collection(not_in_new, "a lost, b"));
  EXPECT_TRUE(names_collection(not_in_new, "a"));
  EXPECT_FALSE(names_collection(not_in_new, "a lost"));
  EXPECT_TRUE(names_collection(lines.back(), "a,b"));
  EXPECT_FALSE(names_collection(lines.back(), "b"));
}

// What a failure is and what only says an item is not there.
// The Error: line's sentence, whatever the description before it and the
// system's reason in the brackets of a file that cannot be read.
TEST(RunLines, ErrorLineSentenceIsToldAfterTheDescription) {
  const std::string busy =
      "Error: SqliteFailure(DatabaseBusy (extended code 5), \"database is locked\")";
  EXPECT_EQ(error_line_sentence(busy + "; " + sentence("stop_new_locked") + "\n"),
            "stop_new_locked");
  EXPECT_EQ(error_line_sentence(busy + "; " + sentence("stop_old_locked")), "stop_old_locked");
  EXPECT_EQ(error_line_sentence(busy + "\n"), "");
  const std::string gone =
      "Error: SqliteFailure(SystemIOFailure (extended code 778), \"disk I/O error\"); ";
  EXPECT_EQ(error_line_sentence(
                gone + sentence("stop_new_unreachable", {{"reason", "Input/output error"}})),
            "stop_new_unreachable");
  EXPECT_EQ(error_line_sentence(gone + sentence("stop_new_unreachable", {{"reason", ""}})), "");
  EXPECT_EQ(error_line_sentence(gone + sentence("stop_new_damaged")), "stop_new_damaged");
  EXPECT_EQ(error_line_sentence(sentence("stop_memory")), "");
}

TEST(RunLines, FailuresAndAbsencesAreApart) {
  for (const LineKind kind : {LineKind::ScoreChartNotInOld, LineKind::ScoreChartNotInNew,
                              LineKind::EntryNotInOld, LineKind::EntryNotInNew}) {
    EXPECT_TRUE(says_not_there(kind)) << kind_name(kind);
    EXPECT_FALSE(says_failed(kind)) << kind_name(kind);
  }
  for (const LineKind kind :
       {LineKind::ScoreNewSearchFailed, LineKind::ScoreNotAdded, LineKind::ScoreCopyNotSearched,
        LineKind::EntryNewSearchFailed, LineKind::EntryNotAdded}) {
    EXPECT_TRUE(says_new_db_failed(kind)) << kind_name(kind);
    EXPECT_TRUE(says_failed(kind)) << kind_name(kind);
  }
  for (const LineKind kind : {LineKind::ScoreOldSearchFailed, LineKind::EntryOldSearchFailed,
                              LineKind::ScoresRestUnread, LineKind::CollectionRestUnread}) {
    EXPECT_FALSE(says_new_db_failed(kind)) << kind_name(kind);
    EXPECT_TRUE(says_failed(kind)) << kind_name(kind);
  }
}

}  // namespace
}  // namespace scorebridge::testing
