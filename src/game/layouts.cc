#include "game/layouts.h"

#include <limits>

namespace scorebridge::game {
namespace {

template <class T>
std::string within_range(const std::string& value) {
  return "typeof(" + value + ") = 'integer' AND " + value + " BETWEEN " +
         std::to_string(static_cast<std::int64_t>(std::numeric_limits<T>::min())) + " AND " +
         std::to_string(static_cast<std::int64_t>(std::numeric_limits<T>::max()));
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
      return "typeof(" + value + ") = 'integer'";
    case ReadAs::Real:
      return "typeof(" + value + ") IN ('integer', 'real')";
    case ReadAs::Text:
      return "typeof(" + value + ") = 'text'";
  }
  return "0";
}

namespace pair_queries {

namespace old = old_layout;
namespace neu = new_layout;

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

const std::string& old_chart_paths() {
  static const std::string sql = "SELECT d.path FROM old.difficulties AS d WHERE " +
                                 readable(old::kChartPath, "d") +
                                 " AND d.rowid IN (SELECT s.diffid FROM old.scores AS s WHERE " +
                                 readable(old::kScoreChartId, "s") + ")";
  return sql;
}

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

const std::string& new_folder_paths() {
  static const std::string sql = "SELECT f.path FROM main.folders AS f WHERE " +
                                 readable(neu::kFolderPath, "f") + " AND " +
                                 readable(neu::kFolderId, "f");
  return sql;
}

}  // namespace pair_queries
}  // namespace scorebridge::game
