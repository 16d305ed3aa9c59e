#include "support/run_lines.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "support/sentences.h"

namespace scorebridge::testing {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_number(std::string_view text) {
  if (starts_with(text, "-")) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The text between `from` and the first `mark` after it, and where the mark ends.
struct Cut {
  std::string_view before;
  std::size_t after = std::string_view::npos;
};

Cut cut_at(std::string_view line, std::size_t from, std::string_view mark) {
  const std::size_t at = line.find(mark, from);
  if (from > line.size() || at == std::string_view::npos) return {};
  return {line.substr(from, at - from), at + mark.size()};
}

RunLine line_of(LineKind kind, std::string_view text) {
  RunLine line;
  line.kind = kind;
  line.text = std::string(text);
  return line;
}

RunLine with_reason(LineKind kind, std::string_view text, std::size_t reason_at) {
  RunLine line = line_of(kind, text);
  line.reason = std::string(text.substr(reason_at));
  return line;
}

constexpr std::string_view kAdded = "Added score for chart with hash: ";
constexpr std::string_view kDuplicate = "Skipping duplicate with (hash, timestamp): (";
constexpr std::string_view kOldSearch = "Lost score, could not search old db for its chart: ";
constexpr std::string_view kForChart = "Lost score for chart \"";
constexpr std::string_view kScoresRest = "Could not read the rest of the old scores: ";
constexpr std::string_view kNotAdded = "}, could not add it to new db: ";
constexpr std::string_view kCopyNotSearched = "}, could not search new db for a copy of it: ";

RunLine score_line(std::string_view text) {
  if (starts_with(text, kAdded)) {
    RunLine line = line_of(LineKind::ScoreAdded, text);
    line.hash = std::string(text.substr(kAdded.size()));
    return line;
  }
  if (starts_with(text, kDuplicate) && ends_with(text, ")")) {
    RunLine line = line_of(LineKind::ScoreDuplicate, text);
    const std::string_view pair =
        text.substr(kDuplicate.size(), text.size() - kDuplicate.size() - 1);
    line.hash = std::string(pair.substr(0, pair.rfind(", ")));
    return line;
  }
  if (text == "Lost score with missing chart in old db") {
    return line_of(LineKind::ScoreChartNotInOld, text);
  }
  if (starts_with(text, kOldSearch)) {
    return with_reason(LineKind::ScoreOldSearchFailed, text, kOldSearch.size());
  }
  if (starts_with(text, kForChart) && ends_with(text, "\" not found in new db.")) {
    return line_of(LineKind::ScoreChartNotInNew, text);
  }
  if (starts_with(text, kForChart)) {
    if (const Cut cut = cut_at(text, kForChart.size(), "\", could not search new db: ");
        cut.after != std::string_view::npos) {
      return with_reason(LineKind::ScoreNewSearchFailed, text, cut.after);
    }
  }
  if (starts_with(text, "Lost score in row ") || starts_with(text, kForChart)) {
    const Cut rows = cut_at(text, 0, " of old scores");
    const Cut column = cut_at(text, rows.after, ", could not read its ");
    const Cut reason = cut_at(text, column.after, ": ");
    if (rows.after != std::string_view::npos && reason.after != std::string_view::npos) {
      return with_reason(LineKind::ScoreRowUnread, text, reason.after);
    }
  }
  if (text == "Lost valid score: Score {") return line_of(LineKind::ScoreForm, text);
  if (starts_with(text, kScoresRest)) {
    return with_reason(LineKind::ScoresRestUnread, text, kScoresRest.size());
  }
  return line_of(LineKind::Unknown, text);
}

RunLine form_line(std::string_view text) {
  if (starts_with(text, kNotAdded))
    return with_reason(LineKind::ScoreNotAdded, text, kNotAdded.size());
  if (starts_with(text, kCopyNotSearched)) {
    return with_reason(LineKind::ScoreCopyNotSearched, text, kCopyNotSearched.size());
  }
  if (!starts_with(text, "    ") || !ends_with(text, ",")) return line_of(LineKind::Unknown, text);
  RunLine line = line_of(LineKind::ScoreFormField, text);
  constexpr std::string_view kHash = "    hash: \"";
  if (starts_with(text, kHash) && ends_with(text, "\",")) {
    line.hash = std::string(text.substr(kHash.size(), text.size() - kHash.size() - 2));
  }
  return line;
}

// A collection line names its collection up to one of the places of
// `name_end` (a name may hold it), then says why in words that `rest_fits`
// takes: the first such place is the end of the name.
template <class Fits>
RunLine entry_line(LineKind kind, std::string_view text, std::size_t name_from,
                   std::string_view name_end, Fits rest_fits) {
  for (std::size_t at = text.find(name_end, name_from); at != std::string_view::npos;
       at = text.find(name_end, at + 1)) {
    RunLine line = line_of(kind, text);
    line.collection = std::string(text.substr(name_from, at - name_from));
    if (rest_fits(text.substr(at + name_end.size()), line)) return line;
  }
  return line_of(LineKind::Unknown, text);
}

RunLine collection_line(std::string_view text) {
  constexpr std::string_view kIdUnread = "poobie, lost entry ";
  constexpr std::string_view kLostEntry = "Lost entry to \"";
  constexpr std::string_view kEntryTo = "Collection entry to ";
  constexpr std::string_view kNotAddedEntry = "Failed enrty (";
  constexpr std::string_view kRest = "Could not read the rest of the old collection \"";
  if (starts_with(text, kIdUnread)) {
    const Cut number = cut_at(text, kIdUnread.size(), " to \"");
    const Cut name = cut_at(text, number.after, "\", could not read its mapid: ");
    if (!is_number(number.before) || name.after == std::string_view::npos) {
      return line_of(LineKind::Unknown, text);
    }
    RunLine line = with_reason(LineKind::EntryIdUnread, text, name.after);
    line.collection = std::string(name.before);
    return line;
  }
  if (starts_with(text, kLostEntry)) {
    return entry_line(LineKind::EntryNotInOld, text, kLostEntry.size(), "\" chart id ",
                      [](std::string_view rest, RunLine& line) {
                        const std::size_t digits = rest.find_first_not_of("-0123456789");
                        if (digits == 0 || !is_number(rest.substr(0, digits))) return false;
                        rest.remove_prefix(digits);
                        if (rest == " not found in old db") return true;
                        constexpr std::string_view kSearch = ", could not search old db: ";
                        if (!starts_with(rest, kSearch)) return false;
                        line.kind = LineKind::EntryOldSearchFailed;
                        line.reason = std::string(rest.substr(kSearch.size()));
                        return true;
                      });
  }
  if (starts_with(text, kEntryTo)) {
    return entry_line(LineKind::EntryNotInNew, text, kEntryTo.size(), " lost, ",
                      [](std::string_view rest, RunLine& line) {
                        if (starts_with(rest, "no song at \"") && ends_with(rest, "\" in new db")) {
                          return true;
                        }
                        constexpr std::string_view kSearch = "could not search new db for \"";
                        const Cut reason = cut_at(rest, kSearch.size(), "\": ");
                        if (!starts_with(rest, kSearch) || reason.after == std::string_view::npos) {
                          return false;
                        }
                        line.kind = LineKind::EntryNewSearchFailed;
                        line.reason = std::string(rest.substr(reason.after));
                        return true;
                      });
  }
  if (starts_with(text, kNotAddedEntry)) {
    return entry_line(LineKind::EntryNotAdded, text, kNotAddedEntry.size(), ",",
                      [](std::string_view rest, RunLine& line) {
                        const Cut id = cut_at(rest, 0, ") to ");
                        if (!is_number(id.before)) return false;
                        line.reason = std::string(rest.substr(id.after));
                        return true;
                      });
  }
  if (starts_with(text, kRest)) {
    const Cut name = cut_at(text, kRest.size(), "\": ");
    if (name.after == std::string_view::npos) return line_of(LineKind::Unknown, text);
    RunLine line = with_reason(LineKind::CollectionRestUnread, text, name.after);
    line.collection = std::string(name.before);
    return line;
  }
  return line_of(LineKind::Unknown, text);
}

RunLine summary_line(std::string_view text) {
  if (text == sentence("dashes")) return line_of(LineKind::Dashes, text);
  if (text == sentence("summary_heading")) return line_of(LineKind::SummaryHeading, text);
  if (text == sentence("press_return")) return line_of(LineKind::PressReturn, text);
  RunLine line = line_of(LineKind::Unknown, text);
  const std::string copy(text);
  if (std::sscanf(copy.c_str(), "Recovered %lld/%lld scores", &line.added, &line.of) == 2 &&
      copy ==
          "Recovered " + std::to_string(line.added) + "/" + std::to_string(line.of) + " scores") {
    line.kind = LineKind::ScoresRecovered;
    return line;
  }
  constexpr std::string_view kCollection = "Songs recovered for collection \"";
  constexpr std::string_view kRestUnread = ", the rest could not be read";
  const std::size_t end = copy.rfind("\": ");
  if (!starts_with(text, kCollection) || end == std::string::npos || end < kCollection.size() ||
      std::sscanf(copy.c_str() + end + 3, "%lld/%lld", &line.added, &line.of) != 2) {
    return line;
  }
  line.rest_unread = ends_with(text, kRestUnread);
  const std::string counts = std::to_string(line.added) + "/" + std::to_string(line.of);
  if (copy.substr(end + 3) != counts + (line.rest_unread ? std::string(kRestUnread) : "")) {
    return line;
  }
  line.kind = LineKind::CollectionRecovered;
  line.collection = copy.substr(kCollection.size(), end - kCollection.size());
  return line;
}

}  // namespace

std::string_view kind_name(LineKind kind) {
  switch (kind) {
    case LineKind::SelectOld:
      return "select-old";
    case LineKind::SelectNew:
      return "select-new";
    case LineKind::ForeignKeys:
      return "foreign-keys";
    case LineKind::ScoresHeading:
      return "scores-heading";
    case LineKind::ScoreAdded:
      return "score-added";
    case LineKind::ScoreDuplicate:
      return "score-duplicate";
    case LineKind::ScoreChartNotInOld:
      return "score-chart-not-in-old";
    case LineKind::ScoreOldSearchFailed:
      return "score-old-search-failed";
    case LineKind::ScoreChartNotInNew:
      return "score-chart-not-in-new";
    case LineKind::ScoreNewSearchFailed:
      return "score-new-search-failed";
    case LineKind::ScoreRowUnread:
      return "score-row-unread";
    case LineKind::ScoreForm:
      return "score-form";
    case LineKind::ScoreFormField:
      return "score-form-field";
    case LineKind::ScoreNotAdded:
      return "score-not-added";
    case LineKind::ScoreCopyNotSearched:
      return "score-copy-not-searched";
    case LineKind::ScoresRestUnread:
      return "scores-rest-unread";
    case LineKind::CollectionsHeading:
      return "collections-heading";
    case LineKind::EntryIdUnread:
      return "entry-id-unread";
    case LineKind::EntryNotInOld:
      return "entry-not-in-old";
    case LineKind::EntryOldSearchFailed:
      return "entry-old-search-failed";
    case LineKind::EntryNotInNew:
      return "entry-not-in-new";
    case LineKind::EntryNewSearchFailed:
      return "entry-new-search-failed";
    case LineKind::EntryNotAdded:
      return "entry-not-added";
    case LineKind::CollectionRestUnread:
      return "collection-rest-unread";
    case LineKind::Done:
      return "done";
    case LineKind::Dashes:
      return "dashes";
    case LineKind::SummaryHeading:
      return "summary-heading";
    case LineKind::ScoresRecovered:
      return "scores-recovered";
    case LineKind::CollectionRecovered:
      return "collection-recovered";
    case LineKind::PressReturn:
      return "press-return";
    case LineKind::Unknown:
      return "unknown";
  }
  return "unknown";
}

bool starts_score_item(LineKind kind) {
  switch (kind) {
    case LineKind::ScoreAdded:
    case LineKind::ScoreDuplicate:
    case LineKind::ScoreChartNotInOld:
    case LineKind::ScoreOldSearchFailed:
    case LineKind::ScoreChartNotInNew:
    case LineKind::ScoreNewSearchFailed:
    case LineKind::ScoreRowUnread:
    case LineKind::ScoreForm:
    case LineKind::ScoresRestUnread:
      return true;
    default:
      return false;
  }
}

bool tells_entry_loss(LineKind kind) {
  switch (kind) {
    case LineKind::EntryIdUnread:
    case LineKind::EntryNotInOld:
    case LineKind::EntryOldSearchFailed:
    case LineKind::EntryNotInNew:
    case LineKind::EntryNewSearchFailed:
    case LineKind::EntryNotAdded:
    case LineKind::CollectionRestUnread:
      return true;
    default:
      return false;
  }
}

bool says_not_there(LineKind kind) {
  return kind == LineKind::ScoreChartNotInOld || kind == LineKind::ScoreChartNotInNew ||
         kind == LineKind::EntryNotInOld || kind == LineKind::EntryNotInNew;
}

bool says_failed(LineKind kind) {
  switch (kind) {
    case LineKind::ScoreOldSearchFailed:
    case LineKind::ScoreNewSearchFailed:
    case LineKind::ScoreRowUnread:
    case LineKind::ScoreForm:
    case LineKind::ScoreNotAdded:
    case LineKind::ScoreCopyNotSearched:
    case LineKind::ScoresRestUnread:
    case LineKind::EntryIdUnread:
    case LineKind::EntryOldSearchFailed:
    case LineKind::EntryNewSearchFailed:
    case LineKind::EntryNotAdded:
    case LineKind::CollectionRestUnread:
      return true;
    default:
      return false;
  }
}

bool says_new_db_failed(LineKind kind) {
  return kind == LineKind::ScoreNewSearchFailed || kind == LineKind::ScoreNotAdded ||
         kind == LineKind::ScoreCopyNotSearched || kind == LineKind::EntryNewSearchFailed ||
         kind == LineKind::EntryNotAdded;
}

RunLine RunLineReader::read(std::string_view text) {
  RunLine line = classify(text);
  line.phase = phase_;
  return line;
}

RunLine RunLineReader::classify(std::string_view text) {
  if (in_form_) {
    RunLine line = form_line(text);
    in_form_ = line.kind == LineKind::ScoreFormField;
    return line;
  }
  switch (phase_) {
    case Phase::Picks:
      if (text == sentence("select_old")) return line_of(LineKind::SelectOld, text);
      if (text == sentence("select_new")) return line_of(LineKind::SelectNew, text);
      if (is_number(text)) return line_of(LineKind::ForeignKeys, text);
      break;
    case Phase::Scores: {
      RunLine line = score_line(text);
      in_form_ = line.kind == LineKind::ScoreForm;
      if (line.kind != LineKind::Unknown) return line;
      break;
    }
    case Phase::Collections: {
      RunLine line = collection_line(text);
      if (line.kind != LineKind::Unknown) return line;
      break;
    }
    case Phase::Summary:
      return summary_line(text);
  }
  if (phase_ == Phase::Picks && text == sentence("scores_heading")) {
    phase_ = Phase::Scores;
    return line_of(LineKind::ScoresHeading, text);
  }
  if (phase_ != Phase::Collections && text == sentence("collections_heading")) {
    phase_ = Phase::Collections;
    return line_of(LineKind::CollectionsHeading, text);
  }
  if (phase_ == Phase::Collections && text == sentence("done")) {
    phase_ = Phase::Summary;
    return line_of(LineKind::Done, text);
  }
  return line_of(LineKind::Unknown, text);
}

std::vector<RunLine> read_run_lines(const std::string& out) {
  std::vector<RunLine> lines;
  RunLineReader reader;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(reader.read(line));
  return lines;
}

std::string error_line_sentence(std::string_view err_line) {
  if (ends_with(err_line, "\n")) err_line.remove_suffix(1);
  if (!starts_with(err_line, "Error: ")) return "";
  static const char* const kStops[] = {
      "stop_new_locked",       "stop_old_locked",         "stop_memory",   "stop_new_unreachable",
      "stop_new_damaged",      "stop_new_not_a_database", "stop_new_full", "stop_new_read_only",
      "stop_new_failed_sound", "stop_new_failed"};
  constexpr std::string_view kReason = "\x01";
  for (const char* name : kStops) {
    const std::string words = name == std::string_view("stop_new_unreachable")
                                  ? sentence(name, {{"reason", std::string(kReason)}})
                                  : sentence(name);
    const std::size_t mark = words.find(kReason);
    if (mark == std::string::npos) {
      if (ends_with(err_line, "; " + words)) return name;
      continue;
    }
    // The reason in brackets: any words without a bracket of their own.
    const std::string head = "; " + words.substr(0, mark);
    const std::string tail = words.substr(mark + kReason.size());
    if (!ends_with(err_line, tail)) continue;
    const std::string_view rest = err_line.substr(0, err_line.size() - tail.size());
    const std::size_t at = rest.rfind(head);
    if (at == std::string_view::npos) continue;
    const std::string_view reason = rest.substr(at + head.size());
    if (!reason.empty() && reason.find_first_of("()") == std::string_view::npos) return name;
  }
  return "";
}

bool names_collection(const RunLine& line, const std::string& name) {
  const std::string& text = line.text;
  const auto follows = [&](std::string_view prefix, std::string_view mark) {
    return starts_with(text, std::string(prefix) + name + std::string(mark));
  };
  switch (line.kind) {
    case LineKind::EntryIdUnread: {
      const std::size_t to = text.find(" to \"");
      return to != std::string::npos &&
             starts_with(std::string_view(text).substr(to),
                         " to \"" + name + "\", could not read its mapid: ");
    }
    case LineKind::EntryNotInOld:
    case LineKind::EntryOldSearchFailed:
      return follows("Lost entry to \"", "\" chart id ");
    case LineKind::EntryNotInNew:
    case LineKind::EntryNewSearchFailed:
      return follows("Collection entry to ", " lost, ");
    case LineKind::EntryNotAdded:
      return follows("Failed enrty (", ",");
    case LineKind::CollectionRestUnread:
      return follows("Could not read the rest of the old collection \"", "\": ");
    default:
      return false;
  }
}

}  // namespace scorebridge::testing
