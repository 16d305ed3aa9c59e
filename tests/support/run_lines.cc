/*
 * Tells what each line of a run's printed output is and pulls out what it names, such as a hash or
 * a collection. RunLineReader tries the rows of kKinds in order, skips those that may not stand at
 * the present place, and takes the first whose function accepts the words. A matched row can open
 * the next phase or a lost score's form, so lines must be fed in order from the start of the run.
 * Questions about a kind are answered from the same rows, while error_line_sentence and
 * names_collection compare text without a reader.
 */
#include "support/run_lines.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sstream>

#include "support/sentences.h"

namespace scorebridge::testing {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The size check must come first: without it the subtraction would wrap round for a short text and
// substr would throw.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Takes one leading minus and then digits alone: "-5" passes, while "", "-" and "4-2" do not. The
// value has no range limit, since it is not converted here.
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
  // npos stands for a mark that was not found; cut_at takes it as a start and finds nothing again.
  std::size_t after = std::string_view::npos;
};

// A failed cut can be passed straight on, because a start past the end gives an empty Cut. Callers
// can so chain several cuts and check the last. For "x to y" with the mark " to " from 0, before
// is "x" and after is 5.
Cut cut_at(std::string_view line, std::size_t from, std::string_view mark) {
  const std::size_t at = line.find(mark, from);
  if (from > line.size() || at == std::string_view::npos) return {};
  return {line.substr(from, at - from), at + mark.size()};
}

// How a kind's line is told: whether `text` is one, filling in what it names.
using Reads = bool (*)(std::string_view text, RunLine& line);

// Returns true whatever it stores, so that it can close a chain of conditions. reason_at may equal
// the text's length, which gives an empty reason, but must not pass it, or substr throws.
bool takes_reason(std::string_view text, std::size_t reason_at, RunLine& line) {
  line.reason = std::string(text.substr(reason_at));
  return true;
}

template <const char* kName>
bool is_sentence(std::string_view text, RunLine&) {
  return text == sentence(kName);
}

// A line that is its prefix and then the database's reason.
template <const std::string_view* kPrefix>
bool prefix_then_reason(std::string_view text, RunLine& line) {
  return starts_with(text, *kPrefix) && takes_reason(text, kPrefix->size(), line);
}

// Named arrays, because a template argument of pointer type cannot point to a string literal.
constexpr char kSelectOld[] = "select_old";
constexpr char kSelectNew[] = "select_new";
constexpr char kScoresHeading[] = "scores_heading";
constexpr char kCollectionsHeading[] = "collections_heading";
constexpr char kDone[] = "done";
constexpr char kDashes[] = "dashes";
constexpr char kSummaryHeading[] = "summary_heading";
constexpr char kPressReturn[] = "press_return";

// Any whole number fits, so this kind is told by its place alone: the same "0" after the scores
// heading is Unknown.
bool foreign_keys(std::string_view text, RunLine&) { return is_number(text); }

constexpr std::string_view kAdded = "Added score for chart with hash: ";
constexpr std::string_view kDuplicate = "Skipping duplicate with (hash, timestamp): (";
constexpr std::string_view kOldSearch = "Lost score, could not search old db for its chart: ";
constexpr std::string_view kForChart = "Lost score for chart \"";
constexpr std::string_view kScoresRest = "Could not read the rest of the old scores: ";
constexpr std::string_view kNotAdded = "}, could not add it to new db: ";
constexpr std::string_view kCopyNotSearched = "}, could not search new db for a copy of it: ";

bool score_added(std::string_view text, RunLine& line) {
  if (!starts_with(text, kAdded)) return false;
  line.hash = std::string(text.substr(kAdded.size()));
  return true;
}

// The hash ends at the last separator, since a timestamp holds none: from "h, 2), 7" it takes "h,
// 2)". The prefix ends in an opening bracket and the text must end in a closing one, so the length
// between them cannot fall below zero.
bool score_duplicate(std::string_view text, RunLine& line) {
  if (!starts_with(text, kDuplicate) || !ends_with(text, ")")) return false;
  const std::string_view pair = text.substr(kDuplicate.size(), text.size() - kDuplicate.size() - 1);
  line.hash = std::string(pair.substr(0, pair.rfind(", ")));
  return true;
}

bool score_chart_not_in_old(std::string_view text, RunLine&) {
  return text == "Lost score with missing chart in old db";
}

bool score_chart_not_in_new(std::string_view text, RunLine&) {
  return starts_with(text, kForChart) && ends_with(text, "\" not found in new db.");
}

bool score_new_search_failed(std::string_view text, RunLine& line) {
  if (!starts_with(text, kForChart)) return false;
  const Cut cut = cut_at(text, kForChart.size(), "\", could not search new db: ");
  return cut.after != std::string_view::npos && takes_reason(text, cut.after, line);
}

// Covers a row whose chart is known and one whose chart is not. The three cuts walk forward past
// the row, the column's name and the colon after it. That first colon ends the column, so a reason
// such as "Invalid column type Text at index: 0" stays whole with its own colon.
bool score_row_unread(std::string_view text, RunLine& line) {
  if (!starts_with(text, "Lost score in row ") && !starts_with(text, kForChart)) return false;
  const Cut rows = cut_at(text, 0, " of old scores");
  const Cut column = cut_at(text, rows.after, ", could not read its ");
  const Cut reason = cut_at(text, column.after, ": ");
  return rows.after != std::string_view::npos && reason.after != std::string_view::npos &&
         takes_reason(text, reason.after, line);
}

bool score_form(std::string_view text, RunLine&) { return text == "Lost valid score: Score {"; }

// Accepts a field by its indent and final comma, and keeps a value for the hash alone. For a hash
// of "abc" the line has 16 characters: the opening part takes 11 and the closing quote and comma
// 2, which leaves the 3 of the hash.
bool score_form_field(std::string_view text, RunLine& line) {
  if (!starts_with(text, "    ") || !ends_with(text, ",")) return false;
  constexpr std::string_view kHash = "    hash: \"";
  if (starts_with(text, kHash) && ends_with(text, "\",")) {
    line.hash = std::string(text.substr(kHash.size(), text.size() - kHash.size() - 2));
  }
  return true;
}

// A collection line names its collection up to one of the places of
// `name_end` (a name may hold it), then says why in words that `rest_fits`
// takes: the first such place is the end of the name. Kinds that begin
// alike are told apart there, by `rest_fits` setting the kind.
template <class Fits>
LineKind entry_line(std::string_view text, std::string_view prefix, std::string_view name_end,
                    RunLine& line, Fits rest_fits) {
  if (!starts_with(text, prefix)) return LineKind::Unknown;
  const std::size_t name_from = prefix.size();
  // Each place of the mark is tried as the end of the name. With " lost, " as the mark, "a lost, b
  // lost, no song at ..." first gives the name "a", whose rest "b lost, ..." is refused, and then
  // "a lost, b", whose rest fits.
  for (std::size_t at = text.find(name_end, name_from); at != std::string_view::npos;
       at = text.find(name_end, at + 1)) {
    line.collection = std::string(text.substr(name_from, at - name_from));
    line.reason.clear();
    const LineKind kind = rest_fits(text.substr(at + name_end.size()), line);
    if (kind != LineKind::Unknown) return kind;
  }
  return LineKind::Unknown;
}

// A missing mark leaves number.before empty, which is_number refuses, so the checks on the first
// and last cut cover the chain. The name ends at the first mark, even if the name itself holds it.
bool entry_id_unread(std::string_view text, RunLine& line) {
  constexpr std::string_view kIdUnread = "poobie, lost entry ";
  if (!starts_with(text, kIdUnread)) return false;
  const Cut number = cut_at(text, kIdUnread.size(), " to \"");
  const Cut name = cut_at(text, number.after, "\", could not read its mapid: ");
  if (!is_number(number.before) || name.after == std::string_view::npos) return false;
  line.collection = std::string(name.before);
  return takes_reason(text, name.after, line);
}

LineKind entry_in_old(std::string_view text, RunLine& line) {
  return entry_line(text, "Lost entry to \"", "\" chart id ", line,
                    [](std::string_view rest, RunLine& told) {
                      const std::size_t digits = rest.find_first_not_of("-0123456789");
                      if (digits == 0 || !is_number(rest.substr(0, digits))) {
                        return LineKind::Unknown;
                      }
                      rest.remove_prefix(digits);
                      if (rest == " not found in old db") return LineKind::EntryNotInOld;
                      constexpr std::string_view kSearch = ", could not search old db: ";
                      if (!starts_with(rest, kSearch)) return LineKind::Unknown;
                      told.reason = std::string(rest.substr(kSearch.size()));
                      return LineKind::EntryOldSearchFailed;
                    });
}

LineKind entry_in_new(std::string_view text, RunLine& line) {
  return entry_line(text, "Collection entry to ", " lost, ", line,
                    [](std::string_view rest, RunLine& told) {
                      if (starts_with(rest, "no song at \"") && ends_with(rest, "\" in new db")) {
                        return LineKind::EntryNotInNew;
                      }
                      constexpr std::string_view kSearch = "could not search new db for \"";
                      const Cut reason = cut_at(rest, kSearch.size(), "\": ");
                      if (!starts_with(rest, kSearch) || reason.after == std::string_view::npos) {
                        return LineKind::Unknown;
                      }
                      told.reason = std::string(rest.substr(reason.after));
                      return LineKind::EntryNewSearchFailed;
                    });
}

// One kind of a family that entry_line tells apart.
template <LineKind (*kFamily)(std::string_view, RunLine&), LineKind kKind>
bool of_family(std::string_view text, RunLine& line) {
  return kFamily(text, line) == kKind;
}

// The prefix must keep the run's own spelling. The name may hold commas: "(a,b,3) to R" is tried
// as "a" with the id "b,3", which is no number, then as "a,b" with the id "3".
bool entry_not_added(std::string_view text, RunLine& line) {
  return entry_line(text, "Failed enrty (", ",", line, [](std::string_view rest, RunLine& told) {
           const Cut id = cut_at(rest, 0, ") to ");
           if (!is_number(id.before)) return LineKind::Unknown;
           told.reason = std::string(rest.substr(id.after));
           return LineKind::EntryNotAdded;
         }) == LineKind::EntryNotAdded;
}

bool collection_rest_unread(std::string_view text, RunLine& line) {
  constexpr std::string_view kRest = "Could not read the rest of the old collection \"";
  if (!starts_with(text, kRest)) return false;
  const Cut name = cut_at(text, kRest.size(), "\": ");
  if (name.after == std::string_view::npos) return false;
  line.collection = std::string(name.before);
  return takes_reason(text, name.after, line);
}

// sscanf needs a terminated string, hence the copy, and it is lenient: it returns 2 for "Recovered
// 3/7 scores!" too. Printing the counts anew and comparing the whole line refuses this, and also
// forms such as "03/7".
bool scores_recovered(std::string_view text, RunLine& line) {
  const std::string copy(text);
  return std::sscanf(copy.c_str(), "Recovered %lld/%lld scores", &line.added, &line.of) == 2 &&
         copy ==
             "Recovered " + std::to_string(line.added) + "/" + std::to_string(line.of) + " scores";
}

bool collection_recovered(std::string_view text, RunLine& line) {
  constexpr std::string_view kCollection = "Songs recovered for collection \"";
  constexpr std::string_view kRestUnread = ", the rest could not be read";
  const std::string copy(text);
  // The last mark ends the name, as the counts and the words after them hold none: from "a": b":
  // 2/3" the name is "a": b".
  const std::size_t end = copy.rfind("\": ");
  // An end before kCollection.size() means that the mark found begins with the prefix's own final
  // quote, so there is no name to take. The 3 skips the mark itself.
  if (!starts_with(text, kCollection) || end == std::string::npos || end < kCollection.size() ||
      std::sscanf(copy.c_str() + end + 3, "%lld/%lld", &line.added, &line.of) != 2) {
    return false;
  }
  line.rest_unread = ends_with(text, kRestUnread);
  const std::string counts = std::to_string(line.added) + "/" + std::to_string(line.of);
  if (copy.substr(end + 3) != counts + (line.rest_unread ? std::string(kRestUnread) : "")) {
    return false;
  }
  line.collection = copy.substr(kCollection.size(), end - kCollection.size());
  return true;
}

bool never(std::string_view, RunLine&) { return false; }

// Where a line may stand: in a phase, or inside a lost score's form.
enum Place : unsigned {
  // Single bits, so that a row can allow several places: the collections heading may stand in 1 |
  // 2, right after the picks or after the scores.
  kInPicks = 1,
  kInScores = 2,
  kInForm = 4,
  kInCollections = 8,
  kInSummary = 16,
};

// What a kind says of its item, for the questions below.
enum Trait : unsigned {
  kStartsScoreItem = 1,
  kTellsEntryLoss = 2,
  kNotThere = 4,
  kFailed = 8,
  kNewDbFailed = 16,
};

// One kind of line: its name, where it stands, the phase it opens, what it
// says of its item and how it is told.
struct Kind {
  LineKind kind;
  std::string_view name;
  unsigned places;
  std::optional<RunPhase> opens;
  unsigned traits;
  Reads reads;
};

// Both a form's opening line and its closing line say kFailed, but the opening line alone starts
// an item, so one lost score counts once as an item.
constexpr unsigned kLostScore = kStartsScoreItem | kFailed;
constexpr unsigned kLostEntry = kTellsEntryLoss | kFailed;
constexpr auto kNone = std::nullopt;

// Every kind, in the order of LineKind, which is a run's order. A line is of
// the first kind that may stand where it does and tells it.
constexpr Kind kKinds[] = {
    {LineKind::SelectOld, "select-old", kInPicks, kNone, 0, is_sentence<kSelectOld>},
    {LineKind::SelectNew, "select-new", kInPicks, kNone, 0, is_sentence<kSelectNew>},
    {LineKind::ForeignKeys, "foreign-keys", kInPicks, kNone, 0, foreign_keys},
    {LineKind::ScoresHeading, "scores-heading", kInPicks, RunPhase::Scores, 0,
     is_sentence<kScoresHeading>},
    {LineKind::ScoreAdded, "score-added", kInScores, kNone, kStartsScoreItem, score_added},
    {LineKind::ScoreDuplicate, "score-duplicate", kInScores, kNone, kStartsScoreItem,
     score_duplicate},
    {LineKind::ScoreChartNotInOld, "score-chart-not-in-old", kInScores, kNone,
     kStartsScoreItem | kNotThere, score_chart_not_in_old},
    {LineKind::ScoreOldSearchFailed, "score-old-search-failed", kInScores, kNone, kLostScore,
     prefix_then_reason<&kOldSearch>},
    {LineKind::ScoreChartNotInNew, "score-chart-not-in-new", kInScores, kNone,
     kStartsScoreItem | kNotThere, score_chart_not_in_new},
    {LineKind::ScoreNewSearchFailed, "score-new-search-failed", kInScores, kNone,
     kLostScore | kNewDbFailed, score_new_search_failed},
    {LineKind::ScoreRowUnread, "score-row-unread", kInScores, kNone, kLostScore, score_row_unread},
    {LineKind::ScoreForm, "score-form", kInScores, kNone, kLostScore, score_form},
    {LineKind::ScoreFormField, "score-form-field", kInForm, kNone, 0, score_form_field},
    {LineKind::ScoreNotAdded, "score-not-added", kInForm, kNone, kFailed | kNewDbFailed,
     prefix_then_reason<&kNotAdded>},
    {LineKind::ScoreCopyNotSearched, "score-copy-not-searched", kInForm, kNone,
     kFailed | kNewDbFailed, prefix_then_reason<&kCopyNotSearched>},
    {LineKind::ScoresRestUnread, "scores-rest-unread", kInScores, kNone, kLostScore,
     prefix_then_reason<&kScoresRest>},
    {LineKind::CollectionsHeading, "collections-heading", kInPicks | kInScores,
     RunPhase::Collections, 0, is_sentence<kCollectionsHeading>},
    {LineKind::EntryIdUnread, "entry-id-unread", kInCollections, kNone, kLostEntry,
     entry_id_unread},
    {LineKind::EntryNotInOld, "entry-not-in-old", kInCollections, kNone,
     kTellsEntryLoss | kNotThere, of_family<entry_in_old, LineKind::EntryNotInOld>},
    {LineKind::EntryOldSearchFailed, "entry-old-search-failed", kInCollections, kNone, kLostEntry,
     of_family<entry_in_old, LineKind::EntryOldSearchFailed>},
    {LineKind::EntryNotInNew, "entry-not-in-new", kInCollections, kNone,
     kTellsEntryLoss | kNotThere, of_family<entry_in_new, LineKind::EntryNotInNew>},
    {LineKind::EntryNewSearchFailed, "entry-new-search-failed", kInCollections, kNone,
     kLostEntry | kNewDbFailed, of_family<entry_in_new, LineKind::EntryNewSearchFailed>},
    {LineKind::EntryNotAdded, "entry-not-added", kInCollections, kNone, kLostEntry | kNewDbFailed,
     entry_not_added},
    {LineKind::CollectionRestUnread, "collection-rest-unread", kInCollections, kNone, kLostEntry,
     collection_rest_unread},
    {LineKind::Done, "done", kInCollections, RunPhase::Summary, 0, is_sentence<kDone>},
    {LineKind::Dashes, "dashes", kInSummary, kNone, 0, is_sentence<kDashes>},
    {LineKind::SummaryHeading, "summary-heading", kInSummary, kNone, 0,
     is_sentence<kSummaryHeading>},
    {LineKind::ScoresRecovered, "scores-recovered", kInSummary, kNone, 0, scores_recovered},
    {LineKind::CollectionRecovered, "collection-recovered", kInSummary, kNone, 0,
     collection_recovered},
    {LineKind::PressReturn, "press-return", kInSummary, kNone, 0, is_sentence<kPressReturn>},
    {LineKind::Unknown, "unknown", 0, kNone, 0, never},
};

// kind_of uses a kind's value as an index, so row i must be the kind of value i. The size test
// relies on Unknown being the last enumerator, and catches a table that stops short.
constexpr bool in_kind_order() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (kKinds[i].kind != static_cast<LineKind>(i)) return false;
  }
  return std::size(kKinds) == static_cast<std::size_t>(LineKind::Unknown) + 1;
}
static_assert(in_kind_order(), "kKinds lists every LineKind once, in its order");

const Kind& kind_of(LineKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

bool has(LineKind kind, Trait trait) { return (kind_of(kind).traits & trait) != 0; }

unsigned place_of(RunPhase phase) {
  switch (phase) {
    case RunPhase::Picks:
      return kInPicks;
    case RunPhase::Scores:
      return kInScores;
    case RunPhase::Collections:
      return kInCollections;
    case RunPhase::Summary:
      return kInSummary;
  }
  return 0;
}

}  // namespace

std::string_view kind_name(LineKind kind) { return kind_of(kind).name; }

bool starts_score_item(LineKind kind) { return has(kind, kStartsScoreItem); }
bool tells_entry_loss(LineKind kind) { return has(kind, kTellsEntryLoss); }
bool says_not_there(LineKind kind) { return has(kind, kNotThere); }
bool says_failed(LineKind kind) { return has(kind, kFailed); }
bool says_new_db_failed(LineKind kind) { return has(kind, kNewDbFailed); }

RunLine RunLineReader::read(std::string_view text) {
  RunLine line = classify(text);
  // Set after classify, which may have changed phase_: a heading carries the phase it opens, not
  // the one it ends.
  line.phase = phase_;
  return line;
}

RunLine RunLineReader::classify(std::string_view text) {
  // An open form hides its phase, so "Added score ..." between form lines is Unknown.
  const unsigned here = in_form_ ? kInForm : place_of(phase_);
  for (const Kind& kind : kKinds) {
    if ((kind.places & here) == 0) continue;
    // A fresh line for each row, since a function may store a name or counts and then refuse.
    RunLine line;
    if (!kind.reads(text, line)) continue;
    line.kind = kind.kind;
    line.text = std::string(text);
    if (kind.opens) phase_ = *kind.opens;
    // The opening line and each field keep the form open; any other matched line, the closing one
    // included, ends it.
    in_form_ = kind.kind == LineKind::ScoreForm || kind.kind == LineKind::ScoreFormField;
    return line;
  }
  // A line that no row takes also ends the form but leaves the phase, so the next line is read by
  // the phase again.
  in_form_ = false;
  RunLine line;
  line.text = std::string(text);
  return line;
}

// Starts a new reader on each call, so out must hold the run from its first line. A last line
// without a newline is kept, and an empty line comes back as Unknown.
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
  // A control character put where the reason goes, so that the sentence can be split into the
  // words before and after it.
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
    // An empty reason, or one with a bracket in it, moves on to the next name.
    if (!reason.empty() && reason.find_first_of("()") == std::string_view::npos) return name;
  }
  return "";
}

// Compares with the whole name in the line's text, not with line.collection, which may be cut.
// More than one name can fit: the line on "a lost, b" also fits "a".
bool names_collection(const RunLine& line, const std::string& name) {
  const std::string& text = line.text;
  const auto follows = [&](std::string_view prefix, std::string_view mark) {
    return starts_with(text, std::string(prefix) + name + std::string(mark));
  };
  switch (line.kind) {
    case LineKind::EntryIdUnread: {
      // The entry's number stands before the name, so the comparison starts at the first " to "",
      // which a number cannot hold.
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
