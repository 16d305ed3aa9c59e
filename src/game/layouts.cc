/*
 * Builds the SQL for both layouts and for the checks on a pair of files, mostly from the column
 * constants in layouts.h. Selects and inserts list their columns from the same arrays that the row
 * code reads and binds by, so the order of names and values agrees. readable() turns a column's
 * read rule into a condition, which the pair queries use to leave out rows the run could not use.
 * Each query function builds its text once, on first call, and returns a reference to that static
 * string.
 */
#include "game/layouts.h"

#include <limits>

namespace scorebridge::game {
namespace {

// For std::uint32_t this gives "typeof(v) = 'integer' AND v BETWEEN 0 AND 4294967295". The type
// test is needed besides the range, which 2.5 would pass. T's limits must fit std::int64_t, or the
// cast would change them.
template <class T>
std::string within_range(const std::string& value) {
  return "typeof(" + value + ") = 'integer' AND " + value + " BETWEEN " +
         std::to_string(static_cast<std::int64_t>(std::numeric_limits<T>::min())) + " AND " +
         std::to_string(static_cast<std::int64_t>(std::numeric_limits<T>::max()));
}

// Each column's name followed by `each`, `between` them.
template <class Columns>
std::string joined(const Columns& columns, std::string_view each, std::string_view between) {
  // The separator goes in only once the list has text: the score key columns with "=?" and " AND "
  // give "chart_hash=? AND timestamp=?".
  std::string list;
  for (const auto* column : columns) {
    if (!list.empty()) list += between;
    list += std::string(column->name) + std::string(each);
  }
  return list;
}

template <class Columns>
std::string names(const Columns& columns) {
  return joined(columns, "", ",");
}

// Names are pasted in unquoted, so they must be plain identifiers from the code; only the key's
// value is bound. Without ORDER BY, SQLite chooses which of several matching rows comes first.
std::string lookup_of(const ReadColumn& column, std::string_view table, std::string_view key) {
  return "SELECT " + std::string(column.name) + " FROM " + std::string(table) + " WHERE " +
         std::string(key) + "=?";
}

template <class Columns>
std::string insert_into(std::string_view table, const Columns& columns) {
  std::string values;
  // One placeholder per column, so two columns give "?,?" and the bound list must have exactly as
  // many values.
  for (std::size_t i = 0; i < columns.size(); ++i) values += i == 0 ? "?" : ",?";
  return "INSERT INTO " + std::string(table) + "(" + names(columns) + ") VALUES(" + values + ")";
}

}  // namespace

std::string readable(const ReadColumn& column, std::string_view alias) {
  const std::string value = std::string(alias) + "." + std::string(column.name);
  switch (column.read) {
    case ReadAs::Uint32:
      return within_range<std::uint32_t>(value);
    case ReadAs::Int32:
      return within_range<std::int32_t>(value);
    case ReadAs::Int64:
      // SQLite integers are 64-bit signed, so the type alone settles the range.
      return "typeof(" + value + ") = 'integer'";
    case ReadAs::Real:
      // A whole number may be stored as an integer, and the rule for a real takes any number.
      return "typeof(" + value + ") IN ('integer', 'real')";
    case ReadAs::Text:
      return "typeof(" + value + ") = 'text'";
  }
  // Reached only by a value outside the enum; the condition "0" is false for every row.
  return "0";
}

namespace old_layout {

const std::string& scores_query() {
  static const std::string sql = "SELECT " + names(kScoreColumns) + " FROM scores";
  return sql;
}

const std::string& chart_path_lookup() {
  static const std::string sql = lookup_of(kChartPath, "difficulties", "rowid");
  return sql;
}

const std::string& collection_names_query() {
  // The name is repeated on each entry's row, so DISTINCT is what makes it come once.
  static const std::string sql =
      "SELECT DISTINCT " + names(kCollectionNameColumns) + " FROM collections";
  return sql;
}

const std::string& collection_entries_query() {
  static const std::string sql = "SELECT " + names(kCollectionEntryColumns) +
                                 " FROM collections WHERE " + std::string(kCollectionName.name) +
                                 "=?";
  return sql;
}

const std::string& song_path_lookup() {
  static const std::string sql = lookup_of(kSongPath, "maps", "rowid");
  return sql;
}

}  // namespace old_layout

namespace new_layout {

const std::string& chart_hash_lookup() {
  // Within this namespace kChartPath is the new layout's column, giving "SELECT hash FROM charts
  // WHERE path=?".
  static const std::string sql = lookup_of(kChartHash, "charts", kChartPath.name);
  return sql;
}

const std::string& duplicate_query() {
  // The selected column does not matter, as only the presence of a row is asked. The placeholders
  // follow kScoreKeyColumns, the list that holds_score binds by.
  static const std::string sql = "SELECT " + std::string(kScoreScore.name) + " FROM scores WHERE " +
                                 joined(kScoreKeyColumns, "=?", " AND ");
  return sql;
}

// The game's own statement names the table `Scores`: SQLite matches table
// names whatever their case.
const std::string& score_insert() {
  static const std::string sql = insert_into("Scores", kScoreInsertColumns);
  return sql;
}

const std::string& folder_lookup() {
  static const std::string sql = lookup_of(kFolderId, "folders", kFolderPath.name);
  return sql;
}

const std::string& entry_insert() {
  static const std::string sql = insert_into("collections", kEntryInsertColumns);
  return sql;
}

}  // namespace new_layout

namespace pair_queries {

namespace old = old_layout;
namespace neu = new_layout;

// Needs the new file as `main` and the old one attached as `old`. The conditions matter even where
// the join matches: a diffid stored as the text '7' can equal rowid 7, yet the typed read refuses
// it. The join's column names are written out, so a renamed column constant must be changed here
// too.
const std::string& scores_meeting_charts() {
  static const std::string sql =
      "SELECT d.path FROM old.scores AS s JOIN old.difficulties AS d ON d.rowid = s.diffid "
      "JOIN main.charts AS c ON c.path = +d.path WHERE " +
      readable(old::kScoreChartId, "s") + " AND " + readable(old::kChartPath, "d") + " AND " +
      readable(neu::kChartHash, "c");
  return sql;
}

const std::string& entries_meeting_folders() {
  static const std::string sql =
      "SELECT m.path FROM old.collections AS e JOIN old.maps AS m ON m.rowid = e.mapid "
      "JOIN main.folders AS f ON f.path = +m.path WHERE " +
      readable(old::kCollectionName, "e") + " AND " + readable(old::kCollectionSongId, "e") +
      " AND " + readable(old::kSongPath, "m") + " AND " + readable(neu::kFolderId, "f");
  return sql;
}

// IN tests membership only, so a chart with 40 scores gives its path once, where a join would give
// it 40 times.
const std::string& old_chart_paths() {
  static const std::string sql = "SELECT d.path FROM old.difficulties AS d WHERE " +
                                 readable(old::kChartPath, "d") +
                                 " AND d.rowid IN (SELECT s.diffid FROM old.scores AS s WHERE " +
                                 readable(old::kScoreChartId, "s") + ")";
  return sql;
}

// The name must be readable as well as the song id, because entries are looked up by their
// collection's name.
const std::string& old_song_paths() {
  static const std::string sql =
      "SELECT m.path FROM old.maps AS m WHERE " + readable(old::kSongPath, "m") +
      " AND m.rowid IN (SELECT e.mapid FROM old.collections AS e WHERE " +
      readable(old::kCollectionName, "e") + " AND " + readable(old::kCollectionSongId, "e") + ")";
  return sql;
}

const std::string& new_chart_paths() {
  static const std::string sql = "SELECT c.path FROM main.charts AS c WHERE " +
                                 readable(neu::kChartPath, "c") + " AND " +
                                 readable(neu::kChartHash, "c");
  return sql;
}

// The id must fit the type it is read as: a folder with rowid 3000000000 is left out, being above
// 2147483647.
const std::string& new_folder_paths() {
  static const std::string sql = "SELECT f.path FROM main.folders AS f WHERE " +
                                 readable(neu::kFolderPath, "f") + " AND " +
                                 readable(neu::kFolderId, "f");
  return sql;
}

}  // namespace pair_queries
}  // namespace scorebridge::game
