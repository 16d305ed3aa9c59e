// The classifier of a run's lines: each kind of line that a run prints, in the
// phase where it stands, with what it names; a line out of its place, or one
// that only begins like a known kind, is of no known kind.

#include "support/run_lines.h"

#include "run/run_report.h"
#include "support/scripted_platform.h"
#include "support/sentences.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace scorebridge::testing {
namespace {

// One line to classify and what the reader must tell of it. A field left out must come back empty,
// since the test compares all three strings for each case.
struct Case {
  const char* name;
  std::string before;  // lines that come before it, which set the phase
  std::string line;
  LineKind kind;
  std::string hash = "";
  std::string collection = "";
  std::string reason = "";
};

// The texts below are built on each other, so their order of definition matters: strings of one
// file are initialized from top to bottom, and each must exist before the next copies it. The "0"
// is the foreign keys line.
const std::string kPicks = "select your old db\nselect your new db\n0\n";
const std::string kScores = kPicks + "Recovering Scores\n";
// Ends inside a lost score's form, so the line tested next is judged as a form line, not as one of
// the scores phase.
const std::string kForm = kScores +
                          "Lost valid score: Score {\n"
                          "    hash: \"abc\",\n";
const std::string kCollections = kScores + "Recovering Collections\n";
const std::string kSummary = kCollections + "Done!\n--------------------------\nSummary:\n";

// GoogleTest finds this by the type's namespace and prints the name for a parameter instead of its
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The cases of this fixture run as the suite EveryKind/RunLines, apart from the plain
// TEST(RunLines, ...) cases further down, which do not use it.
class RunLines : public ::testing::TestWithParam<Case> {};

TEST_P(RunLines, TellsKindAndWhatItNames) {
  const Case& c = GetParam();
  // Reads the whole text from the start, because the phase of the last line follows from the lines
  // before it; that last line alone is checked.
  const std::vector<RunLine> lines = read_run_lines(c.before + c.line + "\n");
  ASSERT_FALSE(lines.empty());
  const RunLine& line = lines.back();
  // Comparing names rather than enum values makes a failure print words instead of numbers.
  EXPECT_EQ(kind_name(line.kind), kind_name(c.kind)) << c.line;
  EXPECT_EQ(line.text, c.line);
  EXPECT_EQ(line.hash, c.hash);
  EXPECT_EQ(line.collection, c.collection);
  EXPECT_EQ(line.reason, c.reason);
}

// Some cases pin an edge. In Duplicate the hash itself holds ", ", so the last separator must end
// it. AFormCutShort puts a score line inside an open form, where the phase's own kinds may not
// stand, so it is Unknown. ScoreLineAfterItsPhase and DoneTooEarly have known words in the wrong
// phase. ScoresRecoveredWithMore has one character too many, which the counts alone would not
// show. CollectionRecovered has the end mark within its name, so the last mark must be the one
// that counts.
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

// Case has no fields for counts, so they are checked here.
TEST(RunLines, SummaryLinesCarryTheirCounts) {
  const auto lines =
      read_run_lines(kSummary +
                     "Recovered 3/7 scores\nSongs recovered for collection \"F\": 1/4\n"
                     "Songs recovered for collection \"G\": 0/2, the rest could not be "
                     "read\n");
  ASSERT_GE(lines.size(), 3u);
  // Counted from the end, so the length of kSummary does not matter.
  const RunLine& scores = lines[lines.size() - 3];
  EXPECT_EQ(scores.added, 3);
  EXPECT_EQ(scores.of, 7);
  const RunLine& whole = lines[lines.size() - 2];
  EXPECT_EQ(whole.collection, "F");
  EXPECT_EQ(whole.added, 1);
  EXPECT_EQ(whole.of, 4);
  // The flag must follow from the ending of each line: "F" ends with its counts, "G" with the
  // words on the unread rest.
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
  // This line can be split in two ways: as "a" followed by " lost, b lost, ...", or as "a lost, b"
  // followed by " lost, no song ...". names_collection checks just the prefix, the name and one
  // mark, so both names fit.
  const RunLine& not_in_new = lines[lines.size() - 2];
  EXPECT_TRUE(names_collection(not_in_new, "a lost, b"));
  EXPECT_TRUE(names_collection(not_in_new, "a"));
  // After "a lost" comes ", b" and not the mark " lost, ", so a name cut at that point does not
  // fit.
  EXPECT_FALSE(names_collection(not_in_new, "a lost"));
  EXPECT_TRUE(names_collection(lines.back(), "a,b"));
  EXPECT_FALSE(names_collection(lines.back(), "b"));
}

// What a failure is and what only says an item is not there.
// The Error: line's sentence, whatever the description before it and the
// system's reason in the brackets of a file that cannot be read.
TEST(RunLines, ErrorLineSentenceIsToldAfterTheDescription) {
  // The description has brackets and quotes of its own, which must not disturb the search for the
  // sentence after it.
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
  // The reason must have at least one character, so the same sentence with none gives "".
  EXPECT_EQ(error_line_sentence(gone + sentence("stop_new_unreachable", {{"reason", ""}})), "");
  EXPECT_EQ(error_line_sentence(gone + sentence("stop_new_damaged")), "stop_new_damaged");
  // The words alone do not count: without "Error: " at the start the line is refused before any
  // sentence is tried.
  EXPECT_EQ(error_line_sentence(sentence("stop_memory")), "");
}

TEST(RunLines, FailuresAndAbsencesAreApart) {
  // A lookup that found no row is an absence, not a failure; no kind here may carry both traits.
  for (const LineKind kind : {LineKind::ScoreChartNotInOld, LineKind::ScoreChartNotInNew,
                              LineKind::EntryNotInOld, LineKind::EntryNotInNew}) {
    EXPECT_TRUE(says_not_there(kind)) << kind_name(kind);
    EXPECT_FALSE(says_failed(kind)) << kind_name(kind);
  }
  // A failure on the new database must answer to both questions. The traits are separate bits, so
  // a row that sets the narrower one does not get the other by itself.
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

// The run's side of the same kinds: each line as RunReport prints it, with a
// collection name that holds what the lines use as marks, is read back as
// the kind of its name, with what it names. A kind that one side has and
// the other lacks fails here.
struct Printed {
  // Becomes part of the test's name, so it must be unique and hold letters, digits or underscores.
  const char* name;
  RunPhase phase;  // where it is printed
  LineKind kind;
  std::function<void(RunReport&)> say;
  std::string hash = "";
  std::string collection = "";
  std::string reason = "";
};

void PrintTo(const Printed& c, std::ostream* os) { *os << c.name; }

// Holds a quote, a comma and " lost, ", each part of some line's mark. In the "Failed enrty ("
// line the name is tried at three commas: the first two leave " 2 lost, ,-2" and " ,-2" as the id,
// which are no numbers, and the third leaves "-2".
const std::string kName = "Fav \"x\", 2 lost, ";
// Expected reasons are taken from message() of these two errors, so no wording is repeated in the
// rows.
const db::DatabaseError kFull{db::SqliteFailure{13, "database or disk is full"}};
const db::DatabaseError kNoRows{db::QueryReturnedNoRows{}};
// Its eight values match the eight fields of the printed form; the hash comes first there, and the
// test checks it.
const game::Score kScore{"abc", 1, 2, 3, 4, 0.5, 0, 7};
const std::string kPath = "songs/a \"b\"/ex.ksh";

// Prints what comes before a line of `phase`, as a run does.
void go_to(RunPhase phase, RunReport& report) {
  // Each phase builds on the one before it, so the calls run on until the wanted phase is open.
  // The order is the reader's: the scores heading must come out of the picks, and done() out of
  // the collections.
  if (phase == RunPhase::Picks) return;
  report.select_old();
  report.select_new();
  report.foreign_keys(0);
  report.scores_heading();
  if (phase == RunPhase::Scores) return;
  report.collections_heading();
  if (phase == RunPhase::Collections) return;
  report.done();
  report.dashes();
  // The summary lines printed here may come again: the reader does not limit how often a kind
  // stands in its phase, so the Dashes row prints a second one.
  report.summary_heading();
}

class PrintedLines : public ::testing::TestWithParam<Printed> {};

TEST_P(PrintedLines, AreReadAsTheirKind) {
  const Printed& c = GetParam();
  CapturedConsole console;
  RunReport report(console);
  go_to(c.phase, report);
  // Counts the lines of the lead-in, so that what say() adds can be found by its index.
  const std::size_t before = read_run_lines(console.out).size();
  c.say(report);
  // Read again from the beginning, since a reader started at the new lines would take them for
  // picks.
  const std::vector<RunLine> lines = read_run_lines(console.out);
  ASSERT_GT(lines.size(), before) << console.out;
  // A lost valid score's form: its opening line and its eight fields first.
  const bool form = c.kind == LineKind::ScoreNotAdded || c.kind == LineKind::ScoreCopyNotSearched;
  // One opening line, eight fields and the closing line make 10; every other kind is a single
  // line.
  ASSERT_EQ(lines.size() - before, form ? 10u : 1u) << console.out;
  if (form) {
    EXPECT_EQ(kind_name(lines[before].kind), kind_name(LineKind::ScoreForm));
    // The loop leaves out the last line, which closes the form and is checked below with the other
    // kinds.
    for (std::size_t i = before + 1; i + 1 < lines.size(); ++i) {
      EXPECT_EQ(kind_name(lines[i].kind), kind_name(LineKind::ScoreFormField)) << lines[i].text;
    }
    // In a form the hash belongs to its first field's line, not to the closing one, whose hash
    // must be empty.
    EXPECT_EQ(lines[before + 1].hash, kScore.hash);
  }
  const RunLine& line = lines.back();
  EXPECT_EQ(kind_name(line.kind), kind_name(c.kind)) << line.text;
  EXPECT_EQ(line.hash, c.hash);
  EXPECT_EQ(line.collection, c.collection);
  EXPECT_EQ(line.reason, c.reason);
}

// Rows pick values at the edges of what the reader takes: a negative timestamp and a negative
// entry number, a chart id of 4294967295, and an unread row with and without a chart's path. The
// last two share one kind under two names. The picks rows print no lines before theirs, which
// works because the reader asks for the phase and not for an order within it.
const Printed kPrinted[] = {
    {"SelectOld", RunPhase::Picks, LineKind::SelectOld, [](RunReport& r) { r.select_old(); }},
    {"SelectNew", RunPhase::Picks, LineKind::SelectNew, [](RunReport& r) { r.select_new(); }},
    {"ForeignKeys", RunPhase::Picks, LineKind::ForeignKeys,
     [](RunReport& r) { r.foreign_keys(0); }},
    {"ScoresHeading", RunPhase::Picks, LineKind::ScoresHeading,
     [](RunReport& r) { r.scores_heading(); }},
    {"ScoreAdded", RunPhase::Scores, LineKind::ScoreAdded,
     [](RunReport& r) { r.score_added("abc"); }, "abc"},
    {"ScoreDuplicate", RunPhase::Scores, LineKind::ScoreDuplicate,
     [](RunReport& r) { r.score_duplicate("abc", -5); }, "abc"},
    {"ScoreChartNotInOld", RunPhase::Scores, LineKind::ScoreChartNotInOld,
     [](RunReport& r) { r.score_chart_not_in_old(); }},
    {"ScoreOldSearchFailed", RunPhase::Scores, LineKind::ScoreOldSearchFailed,
     [](RunReport& r) { r.score_old_search_failed(kFull); }, "", "", kFull.message()},
    {"ScoreChartNotInNew", RunPhase::Scores, LineKind::ScoreChartNotInNew,
     [](RunReport& r) { r.score_chart_not_in_new(kPath); }},
    {"ScoreNewSearchFailed", RunPhase::Scores, LineKind::ScoreNewSearchFailed,
     [](RunReport& r) { r.score_new_search_failed(kPath, kFull); }, "", "", kFull.message()},
    {"ScoreRowUnread", RunPhase::Scores, LineKind::ScoreRowUnread,
     [](RunReport& r) { r.score_row_unread(3, nullptr, std::nullopt, "diffid", kNoRows); }, "", "",
     kNoRows.message()},
    {"ScoreRowOfAChartUnread", RunPhase::Scores, LineKind::ScoreRowUnread,
     [](RunReport& r) { r.score_row_unread(3, &kPath, 9, "score", kNoRows); }, "", "",
     kNoRows.message()},
    {"ScoreNotAdded", RunPhase::Scores, LineKind::ScoreNotAdded,
     [](RunReport& r) { r.score_not_added(kScore, kFull); }, "", "", kFull.message()},
    {"ScoreCopyNotSearched", RunPhase::Scores, LineKind::ScoreCopyNotSearched,
     [](RunReport& r) { r.score_copy_not_searched(kScore, kFull); }, "", "", kFull.message()},
    {"ScoresRestUnread", RunPhase::Scores, LineKind::ScoresRestUnread,
     [](RunReport& r) { r.scores_rest_unread(kFull); }, "", "", kFull.message()},
    {"CollectionsHeading", RunPhase::Scores, LineKind::CollectionsHeading,
     [](RunReport& r) { r.collections_heading(); }},
    {"EntryIdUnread", RunPhase::Collections, LineKind::EntryIdUnread,
     [](RunReport& r) { r.entry_id_unread(kName, 2, kNoRows); }, "", kName, kNoRows.message()},
    {"EntryNotInOld", RunPhase::Collections, LineKind::EntryNotInOld,
     [](RunReport& r) { r.entry_not_in_old(kName, 4294967295u); }, "", kName},
    {"EntryOldSearchFailed", RunPhase::Collections, LineKind::EntryOldSearchFailed,
     [](RunReport& r) { r.entry_old_search_failed(kName, 7, kFull); }, "", kName, kFull.message()},
    {"EntryNotInNew", RunPhase::Collections, LineKind::EntryNotInNew,
     [](RunReport& r) { r.entry_not_in_new(kName, kPath); }, "", kName},
    {"EntryNewSearchFailed", RunPhase::Collections, LineKind::EntryNewSearchFailed,
     [](RunReport& r) { r.entry_new_search_failed(kName, kPath, kFull); }, "", kName,
     kFull.message()},
    {"EntryNotAdded", RunPhase::Collections, LineKind::EntryNotAdded,
     [](RunReport& r) { r.entry_not_added(kName, -2, kFull); }, "", kName, kFull.message()},
    {"CollectionRestUnread", RunPhase::Collections, LineKind::CollectionRestUnread,
     [](RunReport& r) { r.collection_rest_unread(kName, kFull); }, "", kName, kFull.message()},
    {"Done", RunPhase::Collections, LineKind::Done, [](RunReport& r) { r.done(); }},
    {"Dashes", RunPhase::Summary, LineKind::Dashes, [](RunReport& r) { r.dashes(); }},
    {"SummaryHeading", RunPhase::Summary, LineKind::SummaryHeading,
     [](RunReport& r) { r.summary_heading(); }},
    {"ScoresRecovered", RunPhase::Summary, LineKind::ScoresRecovered,
     [](RunReport& r) { r.scores_recovered(2, 3); }},
    {"CollectionRecovered", RunPhase::Summary, LineKind::CollectionRecovered,
     [](RunReport& r) { r.collection_recovered(collection_summary_line(kName, 1, 3, true)); }, "",
     kName},
    {"PressReturn", RunPhase::Summary, LineKind::PressReturn,
     [](RunReport& r) { r.press_return(); }},
};

INSTANTIATE_TEST_SUITE_P(EveryKind, PrintedLines, ::testing::ValuesIn(kPrinted),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Every kind but the form's own lines and the reader's answer for no kind is printed above.
TEST(PrintedLines, CoverEveryKind) {
  std::set<std::string_view> printed;
  for (const Printed& c : kPrinted) printed.insert(kind_name(c.kind));
  // Walks the enum by value, which needs it to have no gaps and Unknown as its last; the
  // static_assert on kKinds holds it to both.
  for (int i = 0; i <= static_cast<int>(LineKind::Unknown); ++i) {
    const auto kind = static_cast<LineKind>(i);
    // The form's two kinds come out with the rows of its closing lines, where AreReadAsTheirKind
    // checks them.
    if (kind == LineKind::ScoreForm || kind == LineKind::ScoreFormField ||
        kind == LineKind::Unknown) {
      continue;
    }
    // A set counts a kind once however many rows print it, so 0 is the one failing count.
    EXPECT_EQ(printed.count(kind_name(kind)), 1u) << kind_name(kind);
  }
}

}  // namespace
}  // namespace scorebridge::testing
