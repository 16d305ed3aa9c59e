#include "run/score_recovery.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "db/rows.h"
#include "db/transaction.h"
#include "game/layout_rows.h"
#include "game/score.h"
#include "run/run_failure.h"
#include "run/run_report.h"

namespace scorebridge {

using game::Score;
namespace {

namespace old_layout = game::old_layout;
using game::LookupMiss;
using game::miss_of;
using game::ScoreStatements;
using game::old_layout::UnreadColumn;

// An unreadable row is named by what can be read of it: its place in the scan
// (SQLite scans the table in rowid order, as a database browser lists it), its
// chart once found, and its timestamp, which tells the player when it was set.
void tell_unreadable(RunReport& report, const old_layout::ScoreRow& row, std::int32_t row_number,
                     const std::string* chart_path, const UnreadColumn& unread) {
  std::optional<std::int64_t> timestamp;
  if (const auto read = row.timestamp()) timestamp = *read;
  report.score_row_unread(row_number, chart_path, timestamp, unread.column->name, unread.error);
}

// Only a lookup that found no row tells that the chart is not there; any other
// failure (a lock, a damaged or wrong file, an unreadable value) says nothing
// about it, and is reported with its reason.
void tell_lost_in_old_db(RunReport& report, const db::DatabaseError& error) {
  if (miss_of(error) == LookupMiss::NoRow) {
    report.score_chart_not_in_old();
  } else {
    report.score_old_search_failed(error);
  }
}

void tell_lost_in_new_db(RunReport& report, const std::string& path,
                         const db::DatabaseError& error) {
  if (miss_of(error) == LookupMiss::NoRow) {
    report.score_chart_not_in_new(path);
  } else {
    report.score_new_search_failed(path, error);
  }
}

// The score of an old row under its chart's new hash, or nothing when the row
// is lost; every loss is told. The chart id is read before the chart lookups,
// the other columns after them, so a missing chart is told even for a row
// whose other values cannot be read.
RunResult<std::optional<Score>> map_row(const old_layout::ScoreRow& row, std::int32_t row_number,
                                        ScoreStatements& statements, RunReport& report) {
  const auto chart_id = row.chart_id();
  if (!chart_id) {
    tell_unreadable(report, row, row_number, nullptr, chart_id.error());
    return std::nullopt;
  }

  const auto path = statements.chart_path(*chart_id);
  if (!path) {
    tell_lost_in_old_db(report, path.error());
    SB_TRY(stop_if_run_ends(RunDatabase::old_db, path.error()));
    return std::nullopt;
  }
  auto hash = statements.chart_hash(*path);
  if (!hash) {
    tell_lost_in_new_db(report, *path, hash.error());
    SB_TRY(stop_if_run_ends(RunDatabase::new_db, hash.error()));
    return std::nullopt;
  }

  auto score = row.score(std::move(*hash));
  if (!score) {
    tell_unreadable(report, row, row_number, &*path, score.error());
    return std::nullopt;
  }
  return std::optional<Score>(std::move(*score));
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
StoreOutcome store_unless_held(db::Connection& new_db, ScoreStatements& statements,
                               const Score& score) {
  auto transaction = db::Transaction::begin_immediate(new_db);
  if (!transaction) return {Stored::not_added, std::move(transaction).error()};
  // A test that failed says nothing, and inserting then could store a second
  // copy that no later run would ever take out again.
  auto held = statements.holds_score(score);
  if (!held) return {Stored::not_searched, std::move(held).error()};
  if (*held) return {Stored::held, std::nullopt};
  if (auto inserted = statements.insert_score(score); !inserted) {
    return {Stored::not_added, std::move(inserted).error()};
  }
  if (auto committed = transaction->commit(); !committed) {
    return {Stored::not_added, std::move(committed).error()};
  }
  return {Stored::added, std::nullopt};
}

// Adds one mapped score unless the new database holds it already; true when
// added. Every outcome is told.
RunResult<bool> carry_over(db::Connection& new_db, ScoreStatements& statements, const Score& score,
                           RunReport& report) {
  const StoreOutcome outcome = store_unless_held(new_db, statements, score);
  switch (outcome.stored) {
    case Stored::added:
      report.score_added(score.hash);
      return true;
    case Stored::held:
      report.score_duplicate(score.hash, score.timestamp);
      return false;
    case Stored::not_searched:
      report.score_copy_not_searched(score, *outcome.error);
      break;
    case Stored::not_added:
      report.score_not_added(score, *outcome.error);
      break;
  }
  SB_TRY(stop_if_run_ends(RunDatabase::new_db, *outcome.error));
  return false;
}

}  // namespace

RunResult<ScoreCounts> recover_scores(db::Connection& old_db, db::Connection& new_db,
                                      platform::Console& console) {
  RunReport report(console);
  report.scores_heading();
  SB_TRY_ASSIGN(db::Rows rows, on(RunDatabase::old_db, old_layout::scores(old_db)));

  ScoreStatements statements(old_db, new_db);
  ScoreCounts counts;
  for (const db::Result<db::Row>& item : rows) {
    // A failed step counts as a row seen; the iteration has ended with it.
    ++counts.rows_seen;
    if (!item) {
      // The scores after it are lost too; the player must hear of them.
      report.scores_rest_unread(item.error());
      SB_TRY(stop_if_run_ends(RunDatabase::old_db, item.error()));
      continue;
    }
    // A failure that ends the run (see stop_if_run_ends) ends the phase with
    // its error, after the item's line.
    SB_TRY_ASSIGN(const std::optional<Score> score,
                  map_row(old_layout::ScoreRow(*item), counts.rows_seen, statements, report));
    if (!score) continue;
    SB_TRY_ASSIGN(const bool added, carry_over(new_db, statements, *score, report));
    if (added) ++counts.scores_added;
  }
  return counts;
}

}  // namespace scorebridge
