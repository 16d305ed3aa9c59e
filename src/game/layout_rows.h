#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/connection.h"
#include "db/result.h"
#include "db/reused_statement.h"
#include "db/row.h"
#include "db/rows.h"
#include "game/layouts.h"
#include "game/score.h"

namespace scorebridge::game {

// What a failed lookup says of what it looked for. Only a lookup that found
// no row tells that it is not there; a value found that the run cannot read
// leaves the run without it all the same; any other failure (a lock, a
// damaged or wrong file, a missing table) says nothing about it.
enum class LookupMiss { NoRow, UnreadableValue, NoAnswer };
LookupMiss miss_of(const db::DatabaseError& error);

// The old layout's rows, read by its columns' rules.
namespace old_layout {

// A column of an old score that its typed read refused, and why.
struct UnreadColumn {
  const ReadColumn* column = nullptr;
  db::DatabaseError error;
};

// Every old score, one row each (kScoreColumns).
db::Result<db::Rows> scores(db::Connection& old_db);

// A row of scores(): its chart id apart, as the chart is looked up before
// the values are read.
class ScoreRow {
 public:
  explicit ScoreRow(db::Row row) : row_(row) {}

  base::Result<std::uint32_t, UnreadColumn> chart_id() const;
  // The score's values, read in the order of kScoreColumns; the first that
  // cannot be read ends it.
  base::Result<Score, UnreadColumn> score(std::string hash) const;
  db::Result<std::int64_t> timestamp() const;

 private:
  db::Row row_;
};

// Every collection's name, once, each read by collection_name.
db::Result<db::Rows> collection_names(db::Connection& old_db);
db::Result<std::string> collection_name(const db::Row& row);

// The entries of the collection `name`, each read by entry_song_id.
db::Result<db::Rows> collection_entries(db::Connection& old_db, std::string_view name);
db::Result<std::uint32_t> entry_song_id(const db::Row& row);

// The folder path of an entry's song id.
db::Result<std::string> song_path(db::Connection& old_db, std::uint32_t song_id);

}  // namespace old_layout

// The new layout's rows, read and written by its columns.
namespace new_layout {

// The hash of the first chart at `path`.
db::Result<std::string> chart_hash(db::Connection& new_db, std::string_view path);

// The id of the first song folder at `path`.
db::Result<std::int32_t> folder_id(db::Connection& new_db, std::string_view path);
// Adds `entry`; yields the number of rows changed.
db::Result<std::int64_t> insert_entry(db::Connection& new_db, const CollectionEntry& entry);

}  // namespace new_layout

// The score phase's lookups, duplicate test and insert, each run for every
// score and compiled once for the phase (at its first use, and again after a
// prepare that failed); they read and write as the functions above do. It must
// be gone before the connections are closed.
class ScoreStatements {
 public:
  ScoreStatements(db::Connection& old_db, db::Connection& new_db);

  // The chart path of a score's chart id.
  db::Result<std::string> chart_path(std::uint32_t chart_id);
  // The hash of the first chart at `path`.
  db::Result<std::string> chart_hash(std::string_view path);
  // Whether the new database holds a score of the same chart and time: only a
  // test that ran to its end says no.
  db::Result<bool> holds_score(const Score& score);
  // Adds `score`; yields the number of rows changed.
  db::Result<std::int64_t> insert_score(const Score& score);

 private:
  db::ReusedStatement chart_path_;
  db::ReusedStatement chart_hash_;
  db::ReusedStatement duplicate_;
  db::ReusedStatement insert_;
};

}  // namespace scorebridge::game
