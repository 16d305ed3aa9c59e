/*
 * Parses the printed output of a run and checks that its detail lines add up to its closing
 * summary. Heading lines move a small state machine from scores to collections to the summary;
 * score lines are counted as they come, while collection lines are only stored. They can be
 * matched to a collection only after the summary has given the names, so that step follows the
 * loop. Each mismatch becomes one sentence in the result, and an empty result means that
 * everything agrees.
 */
#include "support/line_tally.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

namespace scorebridge::testing {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A final newline adds no empty line at the end, but a blank line in the middle is kept as an
// empty string, which counts as an unknown line among the scores.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

enum class ScoreLine { Added, Duplicate, Lost, LostForm, Unknown };

// Matches fixed prefixes, so the wording here has to follow the messages of the run: a reworded
// message falls through to Unknown and is reported. LostForm is kept apart from Lost because
// further lines belong to it.
ScoreLine kind_of_score_line(const std::string& line) {
  if (starts_with(line, "Added score for chart with hash: ")) return ScoreLine::Added;
  if (starts_with(line, "Skipping duplicate with (hash, timestamp): (")) {
    return ScoreLine::Duplicate;
  }
  if (starts_with(line, "Lost valid score: Score {")) return ScoreLine::LostForm;
  if (line == "Lost score with missing chart in old db" ||
      starts_with(line, "Lost score, could not search old db for its chart: ") ||
      starts_with(line, "Lost score for chart \"") || starts_with(line, "Lost score in row ") ||
      starts_with(line, "Could not read the rest of the old scores: ")) {
    return ScoreLine::Lost;
  }
  return ScoreLine::Unknown;
}

// The rest of `line` after `prefix` and a decimal number, if it has them.
std::optional<std::string_view> after_number(std::string_view line, std::string_view prefix) {
  if (!starts_with(line, prefix)) return std::nullopt;
  std::size_t at = prefix.size();
  const std::size_t digits = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  // At least one digit is required. For "poobie, lost entry 12 to ..." the result is " to ...",
  // with its leading space, which the caller's prefix expects.
  if (at == digits) return std::nullopt;
  return line.substr(at);
}

// Whether a line of the collection phase reports the loss of an entry of `name`.
bool tells_loss_in(const std::string& line, const std::string& name) {
  if (const auto rest = after_number(line, "poobie, lost entry ")) {
    return starts_with(*rest, " to \"" + name + "\", could not read its mapid: ");
  }
  return starts_with(line, "Lost entry to \"" + name + "\" chart id ") ||
         starts_with(line, "Collection entry to " + name + " lost, ") ||
         starts_with(line, "Failed enrty (" + name + ",") ||
         starts_with(line, "Could not read the rest of the old collection \"" + name + "\": ");
}

// The two numbers of a collection's "A/B" in the summary, and whether that line ends by saying
// that the rest could not be read.
struct CollectionSummary {
  long long added = 0;
  long long entries = 0;
  bool rest_unread = false;
};

}  // namespace

std::vector<std::string> unaccounted_items(const std::string& out) {
  std::vector<std::string> wrong;
  enum { Before, Scores, Collections, After } phase = Before;
  // True while inside the multi-line form of a lost score, whose inner lines must not be
  // classified as score lines.
  bool in_form = false;
  long long added = 0, duplicates = 0, lost = 0;
  std::vector<std::string> collection_lines;
  std::optional<std::pair<long long, long long>> recovered;
  std::map<std::string, CollectionSummary> summaries;

  for (const std::string& line : lines_of(out)) {
    if (line == "Recovering Scores") {
      phase = Scores;
    } else if (line == "Recovering Collections") {
      phase = Collections;
    } else if (line == "Done!") {
      phase = After;
    } else if (in_form) {
      // The line that starts with "}" closes the form and is itself swallowed here, so the whole
      // form adds just the one loss counted at its first line.
      in_form = !starts_with(line, "}");
    } else if (phase == Scores) {
      switch (kind_of_score_line(line)) {
        case ScoreLine::Added:
          ++added;
          break;
        case ScoreLine::Duplicate:
          ++duplicates;
          break;
        case ScoreLine::Lost:
          ++lost;
          break;
        case ScoreLine::LostForm:
          ++lost;
          in_form = true;
          break;
        case ScoreLine::Unknown:
          wrong.push_back("a score line of no known kind: " + line);
          break;
      }
    } else if (phase == Collections) {
      collection_lines.push_back(line);
    } else if (phase == After) {
      long long a = 0, b = 0;
      const std::string collection = "Songs recovered for collection \"";
      if (std::sscanf(line.c_str(), "Recovered %lld/%lld scores", &a, &b) == 2) {
        recovered = {a, b};
      } else if (starts_with(line, collection)) {
        // The last quote, colon and space end the name, so a name may hold a quote itself. Adding
        // 3 to this position skips those characters and lands on the counts.
        const std::size_t end = line.rfind("\": ");
        CollectionSummary summary;
        if (end == std::string::npos || std::sscanf(line.c_str() + end + 3, "%lld/%lld",
                                                    &summary.added, &summary.entries) != 2) {
          wrong.push_back("a summary line without its counts: " + line);
          continue;
        }
        summary.rest_unread = ends_with(line, ", the rest could not be read");
        // Keyed by the name between the quotes; a second summary line with the same name would
        // replace the first.
        summaries[line.substr(collection.size(), end - collection.size())] = summary;
      }
    }
  }

  // Without this line there are no totals to compare with, so the check stops here and the
  // collections are not examined.
  if (!recovered) {
    wrong.push_back("no \"Recovered A/B scores\" line");
    return wrong;
  }
  const auto told = [](long long n) { return std::to_string(n); };
  const std::string recovered_line =
      "\"Recovered " + told(recovered->first) + "/" + told(recovered->second) + " scores\", but ";
  if (recovered->first != added) wrong.push_back(recovered_line + told(added) + " added lines");
  // The second number covers every old score seen. "Recovered 3/5 scores" needs 3 added lines and
  // 2 that are duplicate or lost.
  if (recovered->second != added + duplicates + lost) {
    wrong.push_back(recovered_line + told(added) + " added + " + told(duplicates) +
                    " duplicates + " + told(lost) + " lost lines");
  }

  // A line is of the collection with the longest name that it fits: one name
  // may begin with another.
  std::map<std::string, long long> lost_in;
  std::map<std::string, long long> rest_lines;
  for (const std::string& line : collection_lines) {
    const std::string* owner = nullptr;
    for (const auto& [name, summary] : summaries) {
      // For the line "Collection entry to a lost, b lost, ..." both the names "a" and "a lost, b"
      // fit, and the longer one wins.
      if (tells_loss_in(line, name) && (owner == nullptr || name.size() > owner->size())) {
        // Points at a key inside the map, which stays valid because summaries no longer changes.
        owner = &name;
      }
    }
    if (owner == nullptr) {
      wrong.push_back("a collection line that names no collection of the summary: " + line);
      continue;
    }
    // A line on an unread rest is counted here as well as in rest_lines. With a summary of 3/4 and
    // an unread rest, one lost entry and the rest line make 3 + 2, which equals 4 + 1.
    ++lost_in[*owner];
    if (starts_with(line, "Could not read the rest of the old collection \"")) ++rest_lines[*owner];
  }
  for (const auto& [name, summary] : summaries) {
    const long long unread = summary.rest_unread ? 1 : 0;
    if (rest_lines[name] != unread) {
      wrong.push_back("collection \"" + name + "\": " + told(rest_lines[name]) +
                      " lines on the rest that could not be read, the summary says " +
                      told(unread));
    }
    // The unread rest counts as one item seen, as a failed read of the old scores does.
    if (summary.added + lost_in[name] != summary.entries + unread) {
      wrong.push_back("collection \"" + name + "\": " + told(summary.added) + " added + " +
                      told(lost_in[name]) + " lost lines, but " + told(summary.entries) +
                      " entries" + (unread ? " and an unread rest" : ""));
    }
  }
  return wrong;
}

}  // namespace scorebridge::testing
