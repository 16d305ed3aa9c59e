// The tally of a run's lines against its summary: a run whose lines account
// for every item passes, and each way a line can go missing, be of no known
// kind or disagree with the summary is named.

#include "support/line_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scorebridge::testing {
namespace {

const std::string kHead = "select your old db\nselect your new db\n0\nRecovering Scores\n";
// Four score items: one added, one duplicate and two lost. The last loss spreads over several
// lines but is one item.
const std::string kScores =
    "Added score for chart with hash: a\n"
    "Skipping duplicate with (hash, timestamp): (a, 1)\n"
    "Lost score with missing chart in old db\n"
    "Lost valid score: Score {\n"
    "    hash: \"b\",\n    score: 1,\n    crit: 1,\n    near: 1,\n    miss: 1,\n"
    "    gauge: 1.0,\n    gameflags: 0,\n    timestamp: 2,\n"
    "}, could not add it to new db: disk I/O error\n";
// One loss for Fav and two lines for Fav 2, the second on its unread rest. The middle line has the
// name without quotes, so what follows "to " begins with the shorter name as well.
const std::string kCollections =
    "Recovering Collections\n"
    "Lost entry to \"Fav\" chart id 9 not found in old db\n"
    "Collection entry to Fav 2 lost, no song at \"s\" in new db\n"
    "Could not read the rest of the old collection \"Fav 2\": disk I/O error\n";
const std::string kTail = "Done!\n--------------------------\nSummary:\n";
// Agrees with the pieces above: 1 added of 1 + 1 + 2 score items; for Fav, 1 added + 1 lost = 2
// entries; for Fav 2, 0 added + 2 lines = 1 entry + the unread rest.
const std::string kSummary =
    "Recovered 1/4 scores\n"
    "Songs recovered for collection \"Fav\": 1/2\n"
    "Songs recovered for collection \"Fav 2\": 0/1, the rest could not be read\n"
    "--------------------------\npress return to close...\n";

// Head and tail stay fixed, so a case replaces just the piece it breaks.
std::string run(const std::string& scores, const std::string& collections,
                const std::string& summary) {
  return kHead + scores + collections + kTail + summary;
}

// The baseline of the broken cases: if this run did not add up, a complaint there could come from
// the shared text instead of the change.
TEST(LineTally, AWholeRunAddsUp) {
  EXPECT_EQ(unaccounted_items(run(kScores, kCollections, kSummary)), std::vector<std::string>());
}

struct Broken {
  const char* name;
  std::string out;
  std::string complaint;  // the start of one of the complaints
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// object's bytes.
void PrintTo(const Broken& broken, std::ostream* os) { *os << broken.name; }

// Takes out the first occurrence of `part`. Text without it comes back whole, and a case built on
// that fails for want of a complaint, so rewording a piece above does not silently empty a case.
std::string without(std::string text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at != std::string::npos) text.erase(at, part.size());
  return text;
}

class LineTallyComplaint : public ::testing::TestWithParam<Broken> {};

// One matching complaint is enough, as one change can upset several counts: without the added
// line, both the added count (0, not 1) and the total (0 + 1 + 2, not 4) are off.
TEST_P(LineTallyComplaint, NamesWhatDoesNotAddUp) {
  const auto wrong = unaccounted_items(GetParam().out);
  bool named = false;
  for (const auto& line : wrong) named = named || line.rfind(GetParam().complaint, 0) == 0;
  EXPECT_TRUE(named) << ::testing::PrintToString(wrong);
}

// Two cases depend on their exact numbers. In LineOfTheLongerName, giving the unquoted Fav 2 line
// to Fav would make 1 + 2 = 3 and hide the complaint. In RestUnreadNotInSummary the total still
// agrees, 0 + 2 = 2, so just the check on the rest line can speak.
INSTANTIATE_TEST_SUITE_P(
    EachWay, LineTallyComplaint,
    ::testing::Values(
        Broken{
            "AddedLineMissing",
            run(without(kScores, "Added score for chart with hash: a\n"), kCollections, kSummary),
            "\"Recovered 1/4 scores\", but 0 added lines"},
        Broken{"LossLineMissing",
               run(without(kScores, "Lost score with missing chart in old db\n"), kCollections,
                   kSummary),
               "\"Recovered 1/4 scores\", but 1 added + 1 duplicates + 1 lost lines"},
        Broken{"ScoreLineOfNoKind", run(kScores + "Lost something\n", kCollections, kSummary),
               "a score line of no known kind: Lost something"},
        Broken{"NoRecoveredLine",
               run(kScores, kCollections, without(kSummary, "Recovered 1/4 scores\n")),
               "no \"Recovered A/B scores\" line"},
        Broken{"EntryLineMissing",
               run(kScores,
                   without(kCollections, "Lost entry to \"Fav\" chart id 9 not found in old db\n"),
                   kSummary),
               "collection \"Fav\": 1 added + 0 lost lines, but 2 entries"},
        // "Fav 2" begins with "Fav": its line is not counted for "Fav".
        Broken{"LineOfTheLongerName",
               run(kScores, kCollections,
                   "Recovered 1/4 scores\nSongs recovered for collection \"Fav\": 1/3\n"
                   "Songs recovered for collection \"Fav 2\": 0/1, the rest could not be read\n"),
               "collection \"Fav\": 1 added + 1 lost lines, but 3 entries"},
        Broken{"RestUnreadNotInSummary",
               run(kScores, kCollections,
                   "Recovered 1/4 scores\nSongs recovered for collection \"Fav\": 1/2\n"
                   "Songs recovered for collection \"Fav 2\": 0/2\n"),
               "collection \"Fav 2\": 1 lines on the rest that could not be read, the summary "
               "says 0"},
        Broken{"CollectionLineOfNoCollection",
               run(kScores, kCollections + "Failed enrty (Other,3) to disk I/O error\n", kSummary),
               "a collection line that names no collection of the summary: Failed enrty (Other"},
        Broken{
            "SummaryWithoutCounts",
            run(kScores, kCollections, kSummary + "Songs recovered for collection \"Fav\": some\n"),
            "a summary line without its counts"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::testing
