/*
 * Runs the statements built in layouts.cc, turning result rows into typed values and records into
 * bound ones. Reads name a column and the list its statement selects, so place and type are
 * settled at compile time. Writes go through with_values, which asks each column of a list for its
 * value in the record. The free functions hand SQL text to a connection, while ScoreStatements
 * keeps four statements for the lookups and inserts repeated for each score.
 */
#include "game/layout_rows.h"

#include <cstddef>
#include <utility>

#include "db/queries.h"
#include "db/statement.h"
#include "db/value.h"

namespace scorebridge::game {
namespace {

// Calls `use` with the values that `columns` take from `record`, in order.
template <class Record, std::size_t N, class Use, std::size_t... I>
auto with_values(const WriteColumns<Record, N>& columns, const Record& record, Use use,
                 std::index_sequence<I...>) {
  // The braced list becomes a db::Values whose array lives only until this call ends, and its
  // texts may be views into `record`. So `use` must finish binding before it returns and must not
  // keep the list.
  return use({columns[I]->value(record)...});
}
template <class Record, std::size_t N, class Use>
auto with_values(const WriteColumns<Record, N>& columns, const Record& record, Use use) {
  // The index sequence unfolds the list: for two columns the call becomes
  // use({columns[0]->value(record), columns[1]->value(record)}).
  return with_values(columns, record, use, std::make_index_sequence<N>{});
}

template <class Record, std::size_t N>
db::Result<std::int64_t> insert(db::Connection& connection, std::string_view sql,
                                const WriteColumns<Record, N>& columns, const Record& record) {
  return with_values(columns, record,
                     [&](db::Values values) { return db::execute(connection, sql, values); });
}

}  // namespace

// Whatever is neither of the two tested kinds counts as a value that was found but refused. A new
// kind of error that says nothing about the row would need its own test here.
LookupMiss miss_of(const db::DatabaseError& error) {
  if (error.as<db::QueryReturnedNoRows>() != nullptr) return LookupMiss::NoRow;
  if (error.as<db::SqliteFailure>() != nullptr) return LookupMiss::NoAnswer;
  return LookupMiss::UnreadableValue;
}

namespace old_layout {
namespace {

// Reads `column` of a scores() row, or tells which column failed.
template <const ReadColumn& column>
base::Result<ReadType<column>, UnreadColumn> read_score_column(const db::Row& row) {
  auto value = read_column<kScoreColumns, column>(row);
  // The address stays valid after the row is gone, since a reference template argument names an
  // object of static storage.
  if (!value) return tl::make_unexpected(UnreadColumn{&column, std::move(value).error()});
  return std::move(*value);
}

}  // namespace

db::Result<db::Rows> scores(db::Connection& old_db) { return db::query(old_db, scores_query()); }

base::Result<std::uint32_t, UnreadColumn> ScoreRow::chart_id() const {
  return read_score_column<kScoreChartId>(row_);
}

base::Result<Score, UnreadColumn> ScoreRow::score(std::string hash) const {
  Score score;
  // An old row names its chart by id only, so the hash has to come from outside the row.
  score.hash = std::move(hash);
  SB_TRY_ASSIGN(score.score, read_score_column<kScoreScore>(row_));
  SB_TRY_ASSIGN(score.crit, read_score_column<kScoreCrit>(row_));
  SB_TRY_ASSIGN(score.near, read_score_column<kScoreNear>(row_));
  SB_TRY_ASSIGN(score.miss, read_score_column<kScoreMiss>(row_));
  SB_TRY_ASSIGN(score.gauge, read_score_column<kScoreGauge>(row_));
  SB_TRY_ASSIGN(score.gameflags, read_score_column<kScoreGameflags>(row_));
  SB_TRY_ASSIGN(score.timestamp, read_score_column<kScoreTimestamp>(row_));
  return score;
}

// Reads this one column alone, so it can still answer when score() stopped at another column, and
// gives the plain error without naming the column.
db::Result<std::int64_t> ScoreRow::timestamp() const {
  return read_column<kScoreColumns, kScoreTimestamp>(row_);
}

db::Result<db::Rows> collection_names(db::Connection& old_db) {
  return db::query(old_db, collection_names_query());
}

db::Result<std::string> collection_name(const db::Row& row) {
  return read_column<kCollectionNameColumns, kCollectionName>(row);
}

// The bind copies the text, so `name` need not outlive the call although the rows are read later.
db::Result<db::Rows> collection_entries(db::Connection& old_db, std::string_view name) {
  return db::query(old_db, collection_entries_query(), {name});
}

db::Result<std::uint32_t> entry_song_id(const db::Row& row) {
  return read_column<kCollectionEntryColumns, kCollectionSongId>(row);
}

db::Result<std::string> song_path(db::Connection& old_db, std::uint32_t song_id) {
  return db::lookup<ReadType<kSongPath>>(old_db, song_path_lookup(), {song_id});
}

}  // namespace old_layout

namespace new_layout {

db::Result<std::string> chart_hash(db::Connection& new_db, std::string_view path) {
  return db::lookup<ReadType<kChartHash>>(new_db, chart_hash_lookup(), {path});
}

db::Result<std::int32_t> folder_id(db::Connection& new_db, std::string_view path) {
  return db::lookup<ReadType<kFolderId>>(new_db, folder_lookup(), {path});
}

db::Result<std::int64_t> insert_entry(db::Connection& new_db, const CollectionEntry& entry) {
  return insert(new_db, entry_insert(), kEntryInsertColumns, entry);
}

}  // namespace new_layout

// The first statement belongs to the old database, the other three to the new one. Compiling waits
// for the first use; the SQL strings are function-local statics and so are still there by then.
ScoreStatements::ScoreStatements(db::Connection& old_db, db::Connection& new_db)
    : chart_path_(old_db, old_layout::chart_path_lookup()),
      chart_hash_(new_db, new_layout::chart_hash_lookup()),
      duplicate_(new_db, new_layout::duplicate_query()),
      insert_(new_db, new_layout::score_insert()) {}

db::Result<std::string> ScoreStatements::chart_path(std::uint32_t chart_id) {
  return db::lookup<ReadType<old_layout::kChartPath>>(chart_path_, {chart_id});
}

db::Result<std::string> ScoreStatements::chart_hash(std::string_view path) {
  return db::lookup<ReadType<new_layout::kChartHash>>(chart_hash_, {path});
}

// Binds the hash, then the timestamp, in the order of the key columns. Two scores of one chart at
// time 100 count as the same even if their points differ.
db::Result<bool> ScoreStatements::holds_score(const Score& score) {
  return with_values(new_layout::kScoreKeyColumns, score,
                     [&](db::Values values) { return db::exists(duplicate_, values); });
}

db::Result<std::int64_t> ScoreStatements::insert_score(const Score& score) {
  return with_values(new_layout::kScoreInsertColumns, score,
                     [&](db::Values values) { return db::execute(insert_, values); });
}

}  // namespace scorebridge::game
