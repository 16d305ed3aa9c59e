#include "main/score_recovery.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/queries.h"
#include "db/rows.h"
#include "db/statement.h"
#include "main/output.h"
#include "main/score.h"
#include "main/score_form.h"

namespace scorebridge {
namespace {

constexpr std::string_view kOldScoresQuery =
    "SELECT diffid,score,crit,near,miss,gauge,gameflags,timestamp FROM scores";
constexpr std::string_view kChartPathQuery = "SELECT path FROM difficulties WHERE rowid=?";
constexpr std::string_view kChartHashQuery = "SELECT hash FROM charts WHERE path=?";
constexpr std::string_view kDuplicateQuery =
    "SELECT score FROM scores WHERE chart_hash=? AND timestamp=?";
constexpr std::string_view kScoreInsert =
    "INSERT INTO Scores(score,crit,near,miss,gauge,gameflags,replay,timestamp,chart_hash) "
    "VALUES(?,?,?,?,?,?,?,?,?)";

// A new score has no replay; the column gets the empty text, never NULL.
constexpr std::string_view kNoReplay = "";

constexpr std::string_view kBegin = "BEGIN IMMEDIATE";
constexpr std::string_view kCommit = "COMMIT";
constexpr std::string_view kRollback = "ROLLBACK";

// Columns 1 to 7 of an old scores row, read in order; the first failure ends it.
db::Result<Score> read_score_values(const db::Row& row, std::string hash) {
  Score score;
  score.hash = std::move(hash);
  SB_TRY_ASSIGN(score.score, row.get<std::uint32_t>(1));
  SB_TRY_ASSIGN(score.crit, row.get<std::uint32_t>(2));
  SB_TRY_ASSIGN(score.near, row.get<std::uint32_t>(3));
  SB_TRY_ASSIGN(score.miss, row.get<std::uint32_t>(4));
  SB_TRY_ASSIGN(score.gauge, row.get<double>(5));
  SB_TRY_ASSIGN(score.gameflags, row.get<std::uint32_t>(6));
  SB_TRY_ASSIGN(score.timestamp, row.get<std::int64_t>(7));
  return score;
}

// Only a lookup that found no row tells that the chart is not there; any other
// failure (a lock, a damaged or wrong file, an unreadable value) says nothing
// about it, and is reported with its reason.
std::string lost_in_old_db(const db::DatabaseError& error) {
  if (error.as<db::QueryReturnedNoRows>()) return "Lost score with missing chart in old db\n";
  return "Lost score, could not search old db for its chart: " + error.message() + "\n";
}

std::string lost_in_new_db(const std::string& path, const db::DatabaseError& error) {
  if (error.as<db::QueryReturnedNoRows>()) {
    return "Lost score for chart \"" + path + "\" not found in new db.\n";
  }
  return "Lost score for chart \"" + path + "\", could not search new db: " + error.message() +
         "\n";
}

// The score of an old row under its chart's new hash, or nothing when the row
// is lost. Only the chart lookups are reported: `diffid` is read before them,
// the other columns after them.
std::optional<Score> map_row(const db::Row& row, db::Connection& old_db, db::Connection& new_db,
                             platform::Console& console) {
  const auto diffid = row.get<std::uint32_t>(0);
  if (!diffid) return std::nullopt;

  const auto path = db::lookup<std::string>(old_db, kChartPathQuery, {*diffid});
  if (!path) {
    print(console, lost_in_old_db(path.error()));
    return std::nullopt;
  }
  auto hash = db::lookup<std::string>(new_db, kChartHashQuery, {std::string_view(*path)});
  if (!hash) {
    print(console, lost_in_new_db(*path, hash.error()));
    return std::nullopt;
  }

  auto score = read_score_values(row, std::move(*hash));
  if (!score) return std::nullopt;
  return std::move(*score);
}

// Whether the new database holds the score already. Only a test that ran and
// found no row says no; a test that failed says nothing, and inserting then
// could store a second copy that no later run would ever take out again.
db::Result<bool> held_already(db::Connection& new_db, const Score& score) {
  SB_TRY_ASSIGN(db::Statement statement, db::prepare(new_db, kDuplicateQuery));
  const auto found = db::exists(statement, {std::string_view(score.hash), score.timestamp});
  if (found) return true;
  if (found.error().as<db::QueryReturnedNoRows>()) return false;
  return tl::make_unexpected(found.error());
}

db::Result<std::int64_t> insert_score(db::Connection& new_db, const Score& score) {
  return db::execute(new_db, kScoreInsert,
                     {score.score, score.crit, score.near, score.miss, score.gauge, score.gameflags,
                      kNoReplay, score.timestamp, std::string_view(score.hash)});
}

void print_lost(platform::Console& console, const Score& score, const std::string& reason) {
  print(console, "Lost valid score: " + score_form(score) + ", " + reason + "\n");
}

// Adds one mapped score unless the new database holds it already; true when
// added. The test and the insert are one write transaction, so that another
// writer (a second run on the same pair) cannot store the score in between;
// each score still commits on its own.
bool carry_over(db::Connection& new_db, const Score& score, platform::Console& console) {
  const auto not_added = [&](const db::DatabaseError& error) {
    // A failed statement may have ended the transaction already; then there is nothing to undo.
    (void)db::execute(new_db, kRollback);
    print_lost(console, score, "could not add it to new db: " + error.message());
    return false;
  };
  if (auto begun = db::execute(new_db, kBegin); !begun) return not_added(begun.error());
  const auto held = held_already(new_db, score);
  if (!held) {
    (void)db::execute(new_db, kRollback);
    print_lost(console, score,
               "could not search new db for a copy of it: " + held.error().message());
    return false;
  }
  if (*held) {
    (void)db::execute(new_db, kRollback);
    print(console, "Skipping duplicate with (hash, timestamp): (" + score.hash + ", " +
                       std::to_string(score.timestamp) + ")\n");
    return false;
  }
  if (auto inserted = insert_score(new_db, score); !inserted) return not_added(inserted.error());
  if (auto committed = db::execute(new_db, kCommit); !committed) {
    return not_added(committed.error());
  }
  print(console, "Added score for chart with hash: " + score.hash + "\n");
  return true;
}

}  // namespace

db::Result<ScoreCounts> recover_scores(db::Connection& old_db, db::Connection& new_db,
                                       platform::Console& console) {
  print(console, "Recovering Scores\n");
  SB_TRY_ASSIGN(db::Statement old_scores, db::prepare(old_db, kOldScoresQuery));
  SB_TRY_ASSIGN(db::Rows rows, db::start(std::move(old_scores)));

  ScoreCounts counts;
  for (;;) {
    auto item = rows.next();
    if (item && !*item) break;
    // A failed step counts as a row seen; the iteration has ended with it.
    ++counts.rows_seen;
    if (!item) {
      // The scores after it are lost too; the player must hear of them.
      print(console, "Could not read the rest of the old scores: " + item.error().message() + "\n");
      continue;
    }
    const std::optional<Score> score = map_row(**item, old_db, new_db, console);
    if (score && carry_over(new_db, *score, console)) ++counts.scores_added;
  }
  return counts;
}

}  // namespace scorebridge
