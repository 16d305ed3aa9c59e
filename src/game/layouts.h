#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/result.h"
#include "db/row.h"
#include "db/value.h"
#include "game/score.h"

namespace scorebridge::game {

// How the run reads a column's value (db::Row::get), and so what a value must
// be for the run to use it: an integer within the type's range, a number for
// a real, a text in UTF-8.
enum class ReadAs { Uint32, Int32, Int64, Real, Text };

template <ReadAs>
struct ReadTypeOf;
template <>
struct ReadTypeOf<ReadAs::Uint32> {
  using Type = std::uint32_t;
};
template <>
struct ReadTypeOf<ReadAs::Int32> {
  using Type = std::int32_t;
};
template <>
struct ReadTypeOf<ReadAs::Int64> {
  using Type = std::int64_t;
};
template <>
struct ReadTypeOf<ReadAs::Real> {
  using Type = double;
};
template <>
struct ReadTypeOf<ReadAs::Text> {
  using Type = std::string;
};

// A column that the run reads, by its name, and its read rule.
struct ReadColumn {
  std::string_view name;
  ReadAs read;
};

// The type the run reads `column` as: `ReadType<old_layout::kScoreChartId>`.
template <const ReadColumn& column>
using ReadType = typename ReadTypeOf<column.read>::Type;

// The result columns of a statement, in order.
template <std::size_t N>
using ReadColumns = std::array<const ReadColumn*, N>;

// Where `column` stands among `columns`, by its name and read rule (a
// statement's result columns have names of their own), or -1. (No throw for
// the -1: g++ 10, of the portable build, refuses a loop that a throw follows
// as a constant expression even where the loop returns.)
template <std::size_t N>
constexpr int place_of(const ReadColumns<N>& columns, const ReadColumn& column) {
  for (std::size_t i = 0; i < N; ++i) {
    if (columns[i]->name == column.name && columns[i]->read == column.read) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Reads `column` of a row of the statement whose result columns are
// `columns`, by the column's read rule at the column's place.
template <const auto& columns, const ReadColumn& column>
db::Result<ReadType<column>> read_column(const db::Row& row) {
  constexpr int place = place_of(columns, column);
  static_assert(place >= 0, "not a result column of the statement");
  return row.get<ReadType<column>>(place);
}

// A column that the run writes or matches with a bound value, and that value
// of the record it stores.
template <class Record>
struct WriteColumn {
  std::string_view name;
  db::Value (*value)(const Record&);
};

template <class Record, std::size_t N>
using WriteColumns = std::array<const WriteColumn<Record>*, N>;

// The SQL condition that holds for `alias.column` exactly when its stored type
// and range pass the column's read rule. A text's UTF-8 is left to the typed
// read of the row, which no SQL expression can do alike.
std::string readable(const ReadColumn& column, std::string_view alias);

// The old layout: songs as `maps`, charts as `difficulties`, scores by
// `diffid`, collections by `mapid`.
namespace old_layout {

inline constexpr ReadColumn kScoreChartId{"diffid", ReadAs::Uint32};
inline constexpr ReadColumn kScoreScore{"score", ReadAs::Uint32};
inline constexpr ReadColumn kScoreCrit{"crit", ReadAs::Uint32};
inline constexpr ReadColumn kScoreNear{"near", ReadAs::Uint32};
inline constexpr ReadColumn kScoreMiss{"miss", ReadAs::Uint32};
inline constexpr ReadColumn kScoreGauge{"gauge", ReadAs::Real};
inline constexpr ReadColumn kScoreGameflags{"gameflags", ReadAs::Uint32};
inline constexpr ReadColumn kScoreTimestamp{"timestamp", ReadAs::Int64};
inline constexpr ReadColumn kChartPath{"path", ReadAs::Text};
inline constexpr ReadColumn kCollectionName{"collection", ReadAs::Text};
inline constexpr ReadColumn kCollectionSongId{"mapid", ReadAs::Uint32};
inline constexpr ReadColumn kSongPath{"path", ReadAs::Text};

// What the scan of every score reads of each, in order.
inline constexpr ReadColumns<8> kScoreColumns = {&kScoreChartId,   &kScoreScore,    &kScoreCrit,
                                                 &kScoreNear,      &kScoreMiss,     &kScoreGauge,
                                                 &kScoreGameflags, &kScoreTimestamp};
inline constexpr ReadColumns<1> kCollectionNameColumns = {&kCollectionName};
inline constexpr ReadColumns<1> kCollectionEntryColumns = {&kCollectionSongId};

// Every score, its columns those of kScoreColumns.
const std::string& scores_query();
// A score's chart path, by the score's chart id.
const std::string& chart_path_lookup();
// Every collection's name, once.
const std::string& collection_names_query();
// A collection's song ids, by its name.
const std::string& collection_entries_query();
// An entry's song folder path, by its song id.
const std::string& song_path_lookup();

}  // namespace old_layout

// The new layout: songs as `folders`, charts as `charts` with their hash,
// scores by `chart_hash`, collections by `folderid`.
namespace new_layout {

inline constexpr ReadColumn kChartHash{"hash", ReadAs::Text};
inline constexpr ReadColumn kFolderId{"rowid", ReadAs::Int32};
// Bound by the run, never read by it; the pick checks read them to find where
// the songs folder moved, as the run would read a path.
inline constexpr ReadColumn kChartPath{"path", ReadAs::Text};
inline constexpr ReadColumn kFolderPath{"path", ReadAs::Text};

// A score's columns as the run writes and matches them.
inline constexpr WriteColumn<Score> kScoreScore{
    "score", [](const Score& score) -> db::Value { return score.score; }};
inline constexpr WriteColumn<Score> kScoreCrit{
    "crit", [](const Score& score) -> db::Value { return score.crit; }};
inline constexpr WriteColumn<Score> kScoreNear{
    "near", [](const Score& score) -> db::Value { return score.near; }};
inline constexpr WriteColumn<Score> kScoreMiss{
    "miss", [](const Score& score) -> db::Value { return score.miss; }};
inline constexpr WriteColumn<Score> kScoreGauge{
    "gauge", [](const Score& score) -> db::Value { return score.gauge; }};
inline constexpr WriteColumn<Score> kScoreGameflags{
    "gameflags", [](const Score& score) -> db::Value { return score.gameflags; }};
// A new score has no replay; the column gets the empty text, never NULL.
inline constexpr WriteColumn<Score> kScoreReplay{
    "replay", [](const Score&) -> db::Value { return std::string_view(""); }};
inline constexpr WriteColumn<Score> kScoreTimestamp{
    "timestamp", [](const Score& score) -> db::Value { return score.timestamp; }};
inline constexpr WriteColumn<Score> kScoreChartHash{
    "chart_hash", [](const Score& score) -> db::Value { return std::string_view(score.hash); }};

// What the score insert sets, in the order of its values.
inline constexpr WriteColumns<Score, 9> kScoreInsertColumns = {
    &kScoreScore,     &kScoreCrit,   &kScoreNear,      &kScoreMiss,     &kScoreGauge,
    &kScoreGameflags, &kScoreReplay, &kScoreTimestamp, &kScoreChartHash};
// A score is held already when one of the same chart and time is.
inline constexpr WriteColumns<Score, 2> kScoreKeyColumns = {&kScoreChartHash, &kScoreTimestamp};

// One entry of a collection as the run writes it.
struct CollectionEntry {
  std::int32_t folderid = 0;
  std::string_view collection;
};
inline constexpr WriteColumn<CollectionEntry> kEntryFolderId{
    "folderid", [](const CollectionEntry& entry) -> db::Value { return entry.folderid; }};
inline constexpr WriteColumn<CollectionEntry> kEntryCollection{
    "collection", [](const CollectionEntry& entry) -> db::Value { return entry.collection; }};
inline constexpr WriteColumns<CollectionEntry, 2> kEntryInsertColumns = {&kEntryFolderId,
                                                                         &kEntryCollection};

// A chart's hash, by its path: the first chart that the statement yields.
const std::string& chart_hash_lookup();
// Whether a score of the chart at that time is held already, by kScoreKeyColumns.
const std::string& duplicate_query();
// Values in the order of kScoreInsertColumns.
const std::string& score_insert();
// A song folder's id, by its path: the first folder that the statement yields.
const std::string& folder_lookup();
// Values in the order of kEntryInsertColumns.
const std::string& entry_insert();
// The new collections' foreign key names folders(rowid), which SQLite cannot
// take as a parent key: with keys enforced, every entry insert would fail.
constexpr std::string_view kForeignKeysOff = "PRAGMA foreign_keys = OFF";
constexpr std::string_view kForeignKeysEnforced = "PRAGMA foreign_keys";

}  // namespace new_layout

// The pick checks' statements. A file is told one layout or the other by its
// marks: tables (or views) by name, and the column by which its scores and
// collections point at them.
namespace marks {

// No pages: a file of no bytes.
constexpr std::string_view kPageCount = "PRAGMA page_count";

constexpr std::string_view kOldMarks =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND "
    "name COLLATE NOCASE IN ('difficulties', 'maps')) + "
    "(SELECT count(*) FROM pragma_table_info('scores') WHERE name = 'diffid' COLLATE NOCASE) + "
    "(SELECT count(*) FROM pragma_table_info('collections') WHERE name = 'mapid' COLLATE NOCASE)";
constexpr std::string_view kNewMarks =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND "
    "name COLLATE NOCASE IN ('charts', 'folders')) + "
    "(SELECT count(*) FROM pragma_table_info('scores') WHERE name = 'chart_hash' COLLATE "
    "NOCASE) + "
    "(SELECT count(*) FROM pragma_table_info('collections') WHERE name = 'folderid' COLLATE "
    "NOCASE)";
constexpr std::string_view kGameTables =
    "SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND name COLLATE NOCASE "
    "IN ('scores', 'collections', 'difficulties', 'maps', 'charts', 'folders')";

}  // namespace marks

// What the pair checks ask of a connection that looks at a file in one layout
// (`main`) with the other file attached as `old` where they need both.
namespace pair_queries {

constexpr std::string_view kAnyScore = "SELECT EXISTS (SELECT 1 FROM main.scores)";
constexpr std::string_view kAnyEntry = "SELECT EXISTS (SELECT 1 FROM main.collections)";
constexpr std::string_view kAnyChart = "SELECT EXISTS (SELECT 1 FROM main.charts)";
constexpr std::string_view kAnyFolder = "SELECT EXISTS (SELECT 1 FROM main.folders)";

// The old chart path of each old score that the run reads and whose path some
// new chart's path equals (one row per score); `+` strips the old column's
// affinity, as a bound value has none, so the comparison takes the new
// column's collation and affinity, as the run's lookup does.
const std::string& scores_meeting_charts();
// The same for the old song folder path of each old collection entry.
const std::string& entries_meeting_folders();
// The paths that the run reads: of the old scores' charts, of the old
// entries' song folders, of the new charts and of the new song folders.
const std::string& old_chart_paths();
const std::string& old_song_paths();
const std::string& new_chart_paths();
const std::string& new_folder_paths();

}  // namespace pair_queries

}  // namespace scorebridge::game
