#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scorebridge::testing {

// What one line of a run's standard output is, told by its words and by the
// lines before it (a lost score's form spans ten lines). The C++ tests, the
// fault sweeps and the ext4 stage (through run_lines_main.cc) all read a
// run's lines through this one classifier. The kinds are the run's own, by
// the names of RunReport's methods (src/run/run_report.h), which prints each
// (a lost valid score's form, of score_not_added and score_copy_not_searched,
// is the ScoreForm line, its fields and the closing line of its kind); a new
// kind is one more here and one more row of the table in run_lines.cc.
enum class LineKind {
  SelectOld,           // select your old db
  SelectNew,           // select your new db
  ForeignKeys,         // what PRAGMA foreign_keys says, between the picks and the phases
  ScoresHeading,       // Recovering Scores
  ScoreAdded,          // Added score for chart with hash: H
  ScoreDuplicate,      // Skipping duplicate with (hash, timestamp): (H, T)
  ScoreChartNotInOld,  // Lost score with missing chart in old db
  ScoreOldSearchFailed,
  ScoreChartNotInNew,  // Lost score for chart "P" not found in new db.
  ScoreNewSearchFailed,
  ScoreRowUnread,  // Lost score [for chart "P"] in row N of old scores ..., could not read its C: R
  ScoreForm,       // Lost valid score: Score {  (the first of the form's lines)
  ScoreFormField,  //     name: value,
  ScoreNotAdded,   // }, could not add it to new db: R
  ScoreCopyNotSearched,  // }, could not search new db for a copy of it: R
  ScoresRestUnread,      // Could not read the rest of the old scores: R
  CollectionsHeading,    // Recovering Collections
  EntryIdUnread,         // poobie, lost entry N to "C", could not read its mapid: R
  EntryNotInOld,         // Lost entry to "C" chart id N not found in old db
  EntryOldSearchFailed,
  EntryNotInNew,  // Collection entry to C lost, no song at "P" in new db
  EntryNewSearchFailed,
  EntryNotAdded,         // Failed enrty (C,N) to R
  CollectionRestUnread,  // Could not read the rest of the old collection "C": R
  Done,
  Dashes,
  SummaryHeading,
  ScoresRecovered,      // Recovered A/B scores
  CollectionRecovered,  // Songs recovered for collection "C": A/B[, the rest could not be read]
  PressReturn,
  Unknown,  // a line that no run prints where this one stands
};

// The kind's name as run_lines_main prints it (ScoreAdded is "score-added").
std::string_view kind_name(LineKind kind);

// Where in a run a line stands: a phase's heading opens it, "Done!" opens the summary.
enum class RunPhase { Picks, Scores, Collections, Summary };

struct RunLine {
  LineKind kind = LineKind::Unknown;
  RunPhase phase = RunPhase::Picks;
  std::string text;
  // The chart's hash of an added or duplicate score, or of a form's hash field.
  std::string hash;
  // The collection that a collection line names, up to its first end mark (a
  // name that holds the mark is cut there: see names_collection); exact on a
  // summary line.
  std::string collection;
  // What a failure line gives as its reason: the database's words at its end.
  std::string reason;
  // The counts of a summary line.
  long long added = 0;
  long long of = 0;
  bool rest_unread = false;
};

// The first line of what the run tells of one old score (one per row seen, a
// failed read of the rest counting as one).
bool starts_score_item(LineKind kind);
// A collection phase's line on an entry or a collection that is not carried over.
bool tells_entry_loss(LineKind kind);
// An item that the run looked for and did not find: said only when a lookup
// found no row.
bool says_not_there(LineKind kind);
// An item lost to a failure (a lookup, a read, an insert that failed).
bool says_failed(LineKind kind);
// A failure of a statement on the new database, whose reason is the new database's.
bool says_new_db_failed(LineKind kind);

// Reads a run's lines one by one, in order.
class RunLineReader {
 public:
  RunLine read(std::string_view line);

 private:
  RunLine classify(std::string_view line);

  using Phase = RunPhase;
  Phase phase_ = Phase::Picks;
  bool in_form_ = false;
};

// Every line of `out`, classified.
std::vector<RunLine> read_run_lines(const std::string& out);

// What the "Error: {description}; {sentence}" line of a stopped run says
// after its description: the name of its sentence in sentences.txt
// ("stop_new_locked", "stop_new_unreachable", ...), whatever reason the
// latter gives in its brackets; "" for a line that ends with the
// description, or for what is no Error: line.
std::string error_line_sentence(std::string_view err_line);

// Whether a collection line tells the loss of an entry of the collection
// `name` (which may hold what a line uses as its end mark).
bool names_collection(const RunLine& line, const std::string& name);

}  // namespace scorebridge::testing
