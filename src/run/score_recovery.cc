#include "run/score_recovery.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/rows.h"
#include "db/transaction.h"
#include "game/layout_rows.h"
#include "game/score.h"
#include "run/output.h"
#include "run/run_failure.h"
#include "run/score_form.h"

namespace scorebridge {
namespace {

namespace old_layout = game::old_layout;
namespace new_layout = game::new_layout;
using game::LookupMiss;
using game::miss_of;
using game::old_layout::UnreadColumn;

// An unreadable row is named by what can be read of it: its place in the scan
// (SQLite scans the table in rowid order, as a database browser lists it), its
// chart once found, and its timestamp, which tells the player when it was set.
Message lost_unreadable(const old_layout::ScoreRow& row, std::int32_t row_number,
                        const std::string* chart_path, const UnreadColumn& unread) {
  Message line("Lost score");
  if (chart_path != nullptr) line += Message(" for chart \"") + *chart_path + "\"";
  line += Message(" in row ") + std::to_string(row_number) + " of old scores";
  if (const auto timestamp = row.timestamp()) {
    line += Message(" (timestamp ") + std::to_string(*timestamp) + ")";
  }
  return line + ", could not read its " + unread.column->name + ": " + unread.error.message() +
         "\n";
}

// Only a lookup that found no row tells that the chart is not there; any other
// failure (a lock, a damaged or wrong file, an unreadable value) says nothing
// about it, and is reported with its reason.
Message lost_in_old_db(const db::DatabaseError& error) {
  if (miss_of(error) == LookupMiss::NoRow) return "Lost score with missing chart in old db\n";
  return Message("Lost score, could not search old db for its chart: ") + error.message() + "\n";
}

Message lost_in_new_db(const std::string& path, const db::DatabaseError& error) {
  if (miss_of(error) == LookupMiss::NoRow) {
    return Message("Lost score for chart \"") + path + "\" not found in new db.\n";
  }
  return Message("Lost score for chart \"") + path +
         "\", could not search new db: " + error.message() + "\n";
}

// The score of an old row under its chart's new hash, or nothing when the row
// is lost; every loss is told. `diffid` is read before the chart lookups, the
// other columns after them, so a missing chart is told even for a row whose
// other values cannot be read.
RunResult<std::optional<Score>> map_row(const old_layout::ScoreRow& row, std::int32_t row_number,
                                        db::Connection& old_db, db::Connection& new_db,
                                        platform::Console& console) {
  const auto diffid = row.chart_id();
  if (!diffid) {
    print(console, lost_unreadable(row, row_number, nullptr, diffid.error()));
    return std::nullopt;
  }

  const auto path = old_layout::chart_path(old_db, *diffid);
  if (!path) {
    print(console, lost_in_old_db(path.error()));
    SB_TRY(stop_if_run_ends(RunDatabase::old_db, path.error()));
    return std::nullopt;
  }
  auto hash = new_layout::chart_hash(new_db, *path);
  if (!hash) {
    print(console, lost_in_new_db(*path, hash.error()));
    SB_TRY(stop_if_run_ends(RunDatabase::new_db, hash.error()));
    return std::nullopt;
  }

  auto score = row.score(std::move(*hash));
  if (!score) {
    print(console, lost_unreadable(row, row_number, &*path, score.error()));
    return std::nullopt;
  }
  return std::optional<Score>(std::move(*score));
}

void print_lost(platform::Console& console, const Score& score, const Message& reason) {
  print(console, Message("Lost valid score: ") + score_form(score) + ", " + reason + "\n");
}

// What one score's write transaction came to.
enum class Stored { added, held, not_searched, not_added };
struct StoreOutcome {
  Stored stored;
  std::optional<db::DatabaseError> error;
};

// The duplicate test and the insert in one write transaction, so that another
// writer (a second run on the same pair) cannot store the score in between;
// each score still commits on its own. The transaction is over, committed or
// rolled back, when this returns, before its line is printed.
StoreOutcome store_unless_held(db::Connection& new_db, const Score& score) {
  auto transaction = db::Transaction::begin_immediate(new_db);
  if (!transaction) return {Stored::not_added, std::move(transaction).error()};
  // A test that failed says nothing, and inserting then could store a second
  // copy that no later run would ever take out again.
  auto held = new_layout::holds_score(new_db, score);
  if (!held) return {Stored::not_searched, std::move(held).error()};
  if (*held) return {Stored::held, std::nullopt};
  if (auto inserted = new_layout::insert_score(new_db, score); !inserted) {
    return {Stored::not_added, std::move(inserted).error()};
  }
  if (auto committed = transaction->commit(); !committed) {
    return {Stored::not_added, std::move(committed).error()};
  }
  return {Stored::added, std::nullopt};
}

// Adds one mapped score unless the new database holds it already; true when
// added. Every outcome is told.
RunResult<bool> carry_over(db::Connection& new_db, const Score& score, platform::Console& console) {
  const StoreOutcome outcome = store_unless_held(new_db, score);
  switch (outcome.stored) {
    case Stored::added:
      print(console, Message("Added score for chart with hash: ") + score.hash + "\n");
      return true;
    case Stored::held:
      print(console, Message("Skipping duplicate with (hash, timestamp): (") + score.hash + ", " +
                         std::to_string(score.timestamp) + ")\n");
      return false;
    case Stored::not_searched:
      print_lost(console, score,
                 Message("could not search new db for a copy of it: ") + outcome.error->message());
      break;
    case Stored::not_added:
      print_lost(console, score,
                 Message("could not add it to new db: ") + outcome.error->message());
      break;
  }
  SB_TRY(stop_if_run_ends(RunDatabase::new_db, *outcome.error));
  return false;
}

}  // namespace

RunResult<ScoreCounts> recover_scores(db::Connection& old_db, db::Connection& new_db,
                                      platform::Console& console) {
  print(console, "Recovering Scores\n");
  SB_TRY_ASSIGN(db::Rows rows, on(RunDatabase::old_db, old_layout::scores(old_db)));

  ScoreCounts counts;
  for (const db::Result<db::Row>& item : rows) {
    // A failed step counts as a row seen; the iteration has ended with it.
    ++counts.rows_seen;
    if (!item) {
      // The scores after it are lost too; the player must hear of them.
      print(console,
            Message("Could not read the rest of the old scores: ") + item.error().message() + "\n");
      SB_TRY(stop_if_run_ends(RunDatabase::old_db, item.error()));
      continue;
    }
    // A failure that ends the run (see stop_if_run_ends) ends the phase with
    // its error, after the item's line.
    SB_TRY_ASSIGN(const std::optional<Score> score,
                  map_row(old_layout::ScoreRow(*item), counts.rows_seen, old_db, new_db, console));
    if (!score) continue;
    SB_TRY_ASSIGN(const bool added, carry_over(new_db, *score, console));
    if (added) ++counts.scores_added;
  }
  return counts;
}

}  // namespace scorebridge
