#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// Every score, its columns in the order of kScoreColumns.
constexpr std::string_view kScoresQuery =
    "SELECT diffid,score,crit,near,miss,gauge,gameflags,timestamp FROM scores";
inline constexpr std::array<const ReadColumn*, 8> kScoreColumns = {
    &kScoreChartId, &kScoreScore, &kScoreCrit,      &kScoreNear,
    &kScoreMiss,    &kScoreGauge, &kScoreGameflags, &kScoreTimestamp};
// A score's chart path, by the score's chart id.
constexpr std::string_view kChartPathLookup = "SELECT path FROM difficulties WHERE rowid=?";
constexpr std::string_view kCollectionNamesQuery = "SELECT DISTINCT collection FROM collections";
// A collection's song ids, by its name.
constexpr std::string_view kCollectionEntriesQuery =
    "SELECT mapid FROM collections WHERE collection=?";
// An entry's song folder path, by its song id.
constexpr std::string_view kSongPathLookup = "SELECT path FROM maps WHERE rowid=?";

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

// A chart's hash, by its path: the first chart that the statement yields.
constexpr std::string_view kChartHashLookup = "SELECT hash FROM charts WHERE path=?";
// Whether a score of the chart at that time is held already.
constexpr std::string_view kDuplicateQuery =
    "SELECT score FROM scores WHERE chart_hash=? AND timestamp=?";
constexpr std::string_view kScoreInsert =
    "INSERT INTO Scores(score,crit,near,miss,gauge,gameflags,replay,timestamp,chart_hash) "
    "VALUES(?,?,?,?,?,?,?,?,?)";
// A song folder's id, by its path: the first folder that the statement yields.
constexpr std::string_view kFolderLookup = "SELECT rowid FROM folders WHERE path=?";
constexpr std::string_view kEntryInsert =
    "INSERT INTO collections(folderid,collection) VALUES(?,?)";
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
