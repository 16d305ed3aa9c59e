#include "run/score_recovery.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/queries.h"
#include "db/reused_statement.h"
#include "db/rows.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "game/layouts.h"
#include "run/run_failure.h"
#include "run/run_report.h"
#include "run/score.h"

namespace scorebridge {
namespace {

namespace old_layout = game::old_layout;
namespace new_layout = game::new_layout;
using game::ReadType;

// A new score has no replay; the column gets the empty text, never NULL.
constexpr std::string_view kNoReplay = "";

// The old query's columns, by index.
constexpr int kDiffidColumn = 0;
constexpr int kTimestampColumn = 7;

// A column of an old scores row that the typed read refused, and why.
struct UnreadColumn {
  int index = 0;
  db::DatabaseError error;
};

template <class T>
base::Result<T, UnreadColumn> read_column(const db::Row& row, int index) {
  auto value = row.get<T>(index);
  if (!value) return tl::make_unexpected(UnreadColumn{index, std::move(value).error()});
  return std::move(*value);
}

// Columns 1 to 7 of an old scores row, read in order; the first failure ends it.
base::Result<Score, UnreadColumn> read_score_values(const db::Row& row, std::string hash) {
  Score score;
  score.hash = std::move(hash);
  SB_TRY_ASSIGN(score.score, read_column<ReadType<old_layout::kScoreScore>>(row, 1));
  SB_TRY_ASSIGN(score.crit, read_column<ReadType<old_layout::kScoreCrit>>(row, 2));
  SB_TRY_ASSIGN(score.near, read_column<ReadType<old_layout::kScoreNear>>(row, 3));
  SB_TRY_ASSIGN(score.miss, read_column<ReadType<old_layout::kScoreMiss>>(row, 4));
  SB_TRY_ASSIGN(score.gauge, read_column<ReadType<old_layout::kScoreGauge>>(row, 5));
  SB_TRY_ASSIGN(score.gameflags, read_column<ReadType<old_layout::kScoreGameflags>>(row, 6));
  SB_TRY_ASSIGN(score.timestamp,
                read_column<ReadType<old_layout::kScoreTimestamp>>(row, kTimestampColumn));
  return score;
}

// An unreadable row is named by what can be read of it: its place in the scan
// (SQLite scans the table in rowid order, as a database browser lists it), its
// chart once found, and its timestamp, which tells the player when it was set.
void tell_unreadable(RunReport& report, const db::Row& row, std::int32_t row_number,
                     const std::string* chart_path, const UnreadColumn& unread) {
  std::optional<std::int64_t> timestamp;
  if (unread.index != kTimestampColumn) {
    if (const auto read = row.get<ReadType<old_layout::kScoreTimestamp>>(kTimestampColumn)) {
      timestamp = *read;
    }
  }
  report.score_row_unread(row_number, chart_path, timestamp,
                          old_layout::kScoreColumns.at(unread.index)->name, unread.error);
}

// Only a lookup that found no row tells that the chart is not there; any other
// failure (a lock, a damaged or wrong file, an unreadable value) says nothing
// about it, and is reported with its reason.
void tell_lost_in_old_db(RunReport& report, const db::DatabaseError& error) {
  if (error.as<db::QueryReturnedNoRows>()) {
    report.score_chart_not_in_old();
  } else {
    report.score_old_search_failed(error);
  }
}

void tell_lost_in_new_db(RunReport& report, const std::string& path,
                         const db::DatabaseError& error) {
  if (error.as<db::QueryReturnedNoRows>()) {
    report.score_chart_not_in_new(path);
  } else {
    report.score_new_search_failed(path, error);
  }
}

// The phase's statements run for every score, each compiled once for the phase
// (at its first use, and again after a prepare that failed) and finalized as
// the phase returns, before the run closes the connections.
struct ScoreStatements {
  explicit ScoreStatements(db::Connection& old_db, db::Connection& new_db)
      : chart_path(old_db, old_layout::kChartPathLookup),
        chart_hash(new_db, new_layout::kChartHashLookup),
        duplicate(new_db, new_layout::kDuplicateQuery),
        insert(new_db, new_layout::kScoreInsert) {}

  db::ReusedStatement chart_path;
  db::ReusedStatement chart_hash;
  db::ReusedStatement duplicate;
  db::ReusedStatement insert;
};

// The score of an old row under its chart's new hash, or nothing when the row
// is lost; every loss is told. `diffid` is read before the chart lookups, the
// other columns after them, so a missing chart is told even for a row whose
// other values cannot be read.
RunResult<std::optional<Score>> map_row(const db::Row& row, std::int32_t row_number,
                                        ScoreStatements& statements, RunReport& report) {
  const auto diffid = read_column<ReadType<old_layout::kScoreChartId>>(row, kDiffidColumn);
  if (!diffid) {
    tell_unreadable(report, row, row_number, nullptr, diffid.error());
    return std::nullopt;
  }

  const auto path = db::lookup<ReadType<old_layout::kChartPath>>(statements.chart_path, {*diffid});
  if (!path) {
    tell_lost_in_old_db(report, path.error());
    SB_TRY(stop_if_run_ends(RunDatabase::old_db, path.error()));
    return std::nullopt;
  }
  auto hash = db::lookup<ReadType<new_layout::kChartHash>>(statements.chart_hash,
                                                           {std::string_view(*path)});
  if (!hash) {
    tell_lost_in_new_db(report, *path, hash.error());
    SB_TRY(stop_if_run_ends(RunDatabase::new_db, hash.error()));
    return std::nullopt;
  }

  auto score = read_score_values(row, std::move(*hash));
  if (!score) {
    tell_unreadable(report, row, row_number, &*path, score.error());
    return std::nullopt;
  }
  return std::optional<Score>(std::move(*score));
}

// Whether the new database holds the score already. Only a test that ran and
// found no row says no; a test that failed says nothing, and inserting then
// could store a second copy that no later run would ever take out again.
db::Result<bool> held_already(db::ReusedStatement& duplicate, const Score& score) {
  return db::exists(duplicate, {std::string_view(score.hash), score.timestamp});
}

db::Result<std::int64_t> insert_score(db::ReusedStatement& insert, const Score& score) {
  return db::execute(insert,
                     {score.score, score.crit, score.near, score.miss, score.gauge, score.gameflags,
                      kNoReplay, score.timestamp, std::string_view(score.hash)});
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
  auto held = held_already(statements.duplicate, score);
  if (!held) return {Stored::not_searched, std::move(held).error()};
  if (*held) return {Stored::held, std::nullopt};
  if (auto inserted = insert_score(statements.insert, score); !inserted) {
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
  SB_TRY_ASSIGN(db::Statement old_scores,
                on(RunDatabase::old_db, db::prepare(old_db, old_layout::kScoresQuery)));
  SB_TRY_ASSIGN(db::Rows rows, on(RunDatabase::old_db, db::start(std::move(old_scores))));

  ScoreStatements statements(old_db, new_db);
  ScoreCounts counts;
  for (;;) {
    auto item = rows.next();
    if (item && !*item) break;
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
                  map_row(**item, counts.rows_seen, statements, report));
    if (!score) continue;
    SB_TRY_ASSIGN(const bool added, carry_over(new_db, statements, *score, report));
    if (added) ++counts.scores_added;
  }
  return counts;
}

}  // namespace scorebridge
