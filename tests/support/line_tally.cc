/*
 * Checks a run's printed lines against the run's own summary in two passes. The first walks the
 * parsed lines, counting score items as they come and setting collection lines aside, because the
 * summary that names the collections is printed after them. The second gives each collection line
 * to one summary entry and compares the counts. Whatever disagrees is added to a list as a
 * sentence, so an empty list means that the run adds up.
 */
#include "support/line_tally.h"

#include <map>
#include <optional>
#include <utility>

#include "support/run_lines.h"

namespace scorebridge::testing {

std::vector<std::string> unaccounted_items(const std::string& out) {
  std::vector<std::string> wrong;
  long long added = 0, duplicates = 0, lost = 0;
  std::vector<RunLine> collection_lines;
  // Empty until the recovered line is seen, so a run without that line is told apart from one that
  // says 0/0.
  std::optional<std::pair<long long, long long>> recovered;
  std::map<std::string, RunLine> summaries;

  for (RunLine& line : read_run_lines(out)) {
    // Each `continue` in here goes on to the next line of the run; kinds that break out are sorted
    // by phase below.
    switch (line.kind) {
      case LineKind::ScoresHeading:
      case LineKind::CollectionsHeading:
      case LineKind::Done:
        continue;
      case LineKind::ScoreAdded:
        ++added;
        continue;
      case LineKind::ScoreDuplicate:
        ++duplicates;
        continue;
      case LineKind::ScoresRecovered:
        recovered = {line.added, line.of};
        continue;
      case LineKind::CollectionRecovered:
        summaries[line.collection] = line;
        continue;
      default:
        break;
    }
    if (starts_score_item(line.kind)) {
      ++lost;
    } else if (line.phase == RunPhase::Scores && line.kind == LineKind::Unknown) {
      wrong.push_back("a score line of no known kind: " + line.text);
    } else if (line.phase == RunPhase::Collections) {
      collection_lines.push_back(std::move(line));
    } else if (line.phase == RunPhase::Summary &&
               line.text.rfind("Songs recovered for collection \"", 0) == 0) {
      wrong.push_back("a summary line without its counts: " + line.text);
    }
  }

  // Without this line the scores have nothing to be compared with, and the collections are not
  // looked at either.
  if (!recovered) {
    wrong.push_back("no \"Recovered A/B scores\" line");
    return wrong;
  }
  const auto told = [](long long n) { return std::to_string(n); };
  const std::string recovered_line =
      "\"Recovered " + told(recovered->first) + "/" + told(recovered->second) + " scores\", but ";
  if (recovered->first != added) wrong.push_back(recovered_line + told(added) + " added lines");
  // With 1 added, 1 duplicate and 2 lost lines, the summary has to say 1/4.
  if (recovered->second != added + duplicates + lost) {
    wrong.push_back(recovered_line + told(added) + " added + " + told(duplicates) +
                    " duplicates + " + told(lost) + " lost lines");
  }

  // A line is of the collection with the longest name that it fits: one name
  // may begin with another.
  std::map<std::string, long long> lost_in;
  std::map<std::string, long long> rest_lines;
  for (const RunLine& line : collection_lines) {
    // Points at a key of `summaries`, which stays valid because this loop does not change the map.
    const std::string* owner = nullptr;
    for (const auto& [name, summary] : summaries) {
      if (names_collection(line, name) && (owner == nullptr || name.size() > owner->size())) {
        owner = &name;
      }
    }
    if (owner == nullptr) {
      wrong.push_back("a collection line that names no collection of the summary: " + line.text);
      continue;
    }
    // A line on the unread rest is counted here too; `unread` evens that out in the sum below.
    ++lost_in[*owner];
    if (line.kind == LineKind::CollectionRestUnread) ++rest_lines[*owner];
  }
  for (const auto& [name, summary] : summaries) {
    // Example: "0/1" with an unread rest needs two lines, since 0 + 2 = 1 + 1.
    const long long unread = summary.rest_unread ? 1 : 0;
    if (rest_lines[name] != unread) {
      wrong.push_back("collection \"" + name + "\": " + told(rest_lines[name]) +
                      " lines on the rest that could not be read, the summary says " +
                      told(unread));
    }
    // The unread rest counts as one item seen, as a failed read of the old scores does.
    if (summary.added + lost_in[name] != summary.of + unread) {
      wrong.push_back("collection \"" + name + "\": " + told(summary.added) + " added + " +
                      told(lost_in[name]) + " lost lines, but " + told(summary.of) + " entries" +
                      (unread ? " and an unread rest" : ""));
    }
  }
  return wrong;
}

}  // namespace scorebridge::testing
