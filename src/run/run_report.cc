/*
 * Turns each event of a run into text and hands it to the console in a single print call. The
 * console reference is the only state, so nothing here checks the order of calls: the callers set
 * it, and recover_scores can build a report of its own on the same console. Lines for lost items
 * say what was lost first and, where an error caused it, end with the error's message. The
 * collections summary is built apart from its printing, so that it can be kept until the end.
 */
#include "run/run_report.h"

#include "run/message.h"
#include "run/output.h"
#include "run/score_form.h"

namespace scorebridge {
namespace {

constexpr char kDashes[] = "--------------------------\n";

// The form ends in "}" without a line break, so the reason follows on the brace's line. That makes
// ten lines: "Lost valid score: Score {", eight fields, and "}, " with the reason.
Message lost_valid_score(const Score& score, const Message& reason) {
  return Message("Lost valid score: ") + score_form(score) + ", " + reason + "\n";
}

}  // namespace

void RunReport::select_old() { print(console_, "select your old db\n"); }

void RunReport::select_new() { print(console_, "select your new db\n"); }

void RunReport::foreign_keys(std::int32_t enforced) {
  // The empty Message comes first so that the number is joined to a Message and not to a plain
  // string; 0 prints as "0" alone on its line.
  print(console_, Message() + std::to_string(enforced) + "\n");
}

void RunReport::scores_heading() { print(console_, "Recovering Scores\n"); }

void RunReport::score_added(const std::string& hash) {
  print(console_, Message("Added score for chart with hash: ") + hash + "\n");
}

// Hash "ab" with timestamp 12 ends the line in "(ab, 12)", the pair in the order its label names.
void RunReport::score_duplicate(const std::string& hash, std::int64_t timestamp) {
  print(console_, Message("Skipping duplicate with (hash, timestamp): (") + hash + ", " +
                      std::to_string(timestamp) + ")\n");
}

// It takes no path, because the lookup that would have given the path is the one that found
// nothing.
void RunReport::score_chart_not_in_old() {
  print(console_, "Lost score with missing chart in old db\n");
}

void RunReport::score_old_search_failed(const db::DatabaseError& error) {
  print(console_,
        Message("Lost score, could not search old db for its chart: ") + error.message() + "\n");
}

void RunReport::score_chart_not_in_new(const std::string& path) {
  print(console_, Message("Lost score for chart \"") + path + "\" not found in new db.\n");
}

void RunReport::score_new_search_failed(const std::string& path, const db::DatabaseError& error) {
  print(console_, Message("Lost score for chart \"") + path +
                      "\", could not search new db: " + error.message() + "\n");
}

// The line grows by what is known. Row 7 with neither chart nor timestamp gives "Lost score in row
// 7 of old scores, could not read its ..."; with chart "a" and timestamp 12 it gives "Lost score
// for chart "a" in row 7 of old scores (timestamp 12), could not read its ...". A null chart_path
// means that the chart id itself could not be read, so no chart was looked up.
void RunReport::score_row_unread(std::int32_t row_number, const std::string* chart_path,
                                 std::optional<std::int64_t> timestamp, std::string_view column,
                                 const db::DatabaseError& error) {
  Message line("Lost score");
  if (chart_path != nullptr) line += Message(" for chart \"") + *chart_path + "\"";
  line += Message(" in row ") + std::to_string(row_number) + " of old scores";
  if (timestamp) line += Message(" (timestamp ") + std::to_string(*timestamp) + ")";
  print(console_, line + ", could not read its " + column + ": " + error.message() + "\n");
}

void RunReport::score_not_added(const Score& score, const db::DatabaseError& error) {
  print(console_,
        lost_valid_score(score, Message("could not add it to new db: ") + error.message()));
}

// Here the test for a copy failed before any insert was tried, so the new database may hold this
// score already; score_not_added is for a transaction that could not begin, insert or commit.
void RunReport::score_copy_not_searched(const Score& score, const db::DatabaseError& error) {
  print(console_, lost_valid_score(score, Message("could not search new db for a copy of it: ") +
                                              error.message()));
}

// In the scores phase this comes at most once, since a failed step ends the iteration.
void RunReport::scores_rest_unread(const db::DatabaseError& error) {
  print(console_, Message("Could not read the rest of the old scores: ") + error.message() + "\n");
}

void RunReport::collections_heading() { print(console_, "Recovering Collections\n"); }

// An entry whose map id cannot be read names no song; the line keeps its old
// word and gives the entry's place in its collection and the reason.
void RunReport::entry_id_unread(const std::string& name, std::uint32_t entry_number,
                                const db::DatabaseError& error) {
  print(console_, Message("poobie, lost entry ") + std::to_string(entry_number) + " to \"" + name +
                      "\", could not read its mapid: " + error.message() + "\n");
}

namespace {

// Ends without punctuation, so each caller brings its own joint: " not found in old db" or ",
// could not search old db".
Message entry_in_old(const std::string& name, std::uint32_t map_id) {
  return Message("Lost entry to \"") + name + "\" chart id " + std::to_string(map_id);
}

// Ends in ", " already, unlike entry_in_old, so callers go straight on with the reason.
Message entry_in_new(const std::string& name) {
  return Message("Collection entry to ") + name + " lost, ";
}

}  // namespace

void RunReport::entry_not_in_old(const std::string& name, std::uint32_t map_id) {
  print(console_, entry_in_old(name, map_id) + " not found in old db\n");
}

void RunReport::entry_old_search_failed(const std::string& name, std::uint32_t map_id,
                                        const db::DatabaseError& error) {
  print(console_,
        entry_in_old(name, map_id) + ", could not search old db: " + error.message() + "\n");
}

void RunReport::entry_not_in_new(const std::string& name, const std::string& path) {
  print(console_, entry_in_new(name) + "no song at \"" + path + "\" in new db\n");
}

void RunReport::entry_new_search_failed(const std::string& name, const std::string& path,
                                        const db::DatabaseError& error) {
  print(console_, entry_in_new(name) + "could not search new db for \"" + path +
                      "\": " + error.message() + "\n");
}

void RunReport::entry_not_added(const std::string& name, std::int32_t folder_id,
                                const db::DatabaseError& error) {
  // Name and folder id are joined by a bare comma: "x" and 3 give "(x,3)".
  print(console_, Message("Failed enrty (") + name + "," + std::to_string(folder_id) + ") to " +
                      error.message() + "\n");
}

void RunReport::collection_rest_unread(const std::string& name, const db::DatabaseError& error) {
  print(console_, Message("Could not read the rest of the old collection \"") + name +
                      "\": " + error.message() + "\n");
}

void RunReport::done() { print(console_, "Done!\n"); }

void RunReport::dashes() { print(console_, kDashes); }

void RunReport::summary_heading() { print(console_, "Summary:\n"); }

// Rows seen include duplicates, lost rows and a failed step, so 3 added out of 5 seen prints
// "Recovered 3/5 scores" even when the other two were duplicates.
void RunReport::scores_recovered(std::int32_t scores_added, std::int32_t rows_seen) {
  print(console_, Message("Recovered ") + std::to_string(scores_added) + "/" +
                      std::to_string(rows_seen) + " scores\n");
}

// A summary line carries a collection's name, so the whole line is a value.
void RunReport::collection_recovered(const std::string& summary_line) {
  // The line break is added here because collection_summary_line leaves it out.
  print(console_, Message() + summary_line + "\n");
}

void RunReport::press_return() { print(console_, "press return to close...\n"); }

// Of the entries read; when the rest could not be read, the line says so
// rather than pass the entries read off as the whole collection.
std::string collection_summary_line(const std::string& name, std::int32_t added,
                                    std::uint32_t entry_count, bool rest_unread) {
  // With 4 added of 6 entries read and the rest unread, collection "x" gives "Songs recovered for
  // collection "x": 4/6, the rest could not be read".
  return "Songs recovered for collection \"" + name + "\": " + std::to_string(added) + "/" +
         std::to_string(entry_count) + (rest_unread ? ", the rest could not be read" : "");
}

}  // namespace scorebridge
