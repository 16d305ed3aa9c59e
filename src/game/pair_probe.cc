#include "game/pair_probe.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "db/look_connection.h"
#include "db/look_deadline.h"
#include "db/queries.h"
#include "game/songs_folder_move.h"

namespace scorebridge::game {

using db::Connection;
using db::LookDeadline;
using db::attach_to_look;
using db::look_at;
using db::lookup;
using db::prepare;
using db::start;
using db::watch_look_deadline;
namespace {

// The old items as the run reads them: a score by a diffid that reads as an
// unsigned 32-bit integer, then its difficulty's path as text; an entry of a
// collection whose name is text by a mapid read the same way, then its map's
// path as text. On the new side the run binds that path to "path=?" and reads
// the chart's hash as text or the folder's rowid as a signed 32-bit integer.
// `+` strips the old column's affinity, as a bound value has none; the
// comparison then takes the new column's collation and affinity, as the
// run's lookup does.
constexpr const char* kScoresLink =
    "SELECT EXISTS (SELECT 1 FROM old.scores AS s "
    "JOIN old.difficulties AS d ON d.rowid = s.diffid "
    "JOIN main.charts AS c ON c.path = +d.path "
    "WHERE typeof(s.diffid) = 'integer' AND s.diffid BETWEEN 0 AND 4294967295 "
    "AND typeof(d.path) = 'text' AND typeof(c.hash) = 'text')";
constexpr const char* kEntriesLink =
    "SELECT EXISTS (SELECT 1 FROM old.collections AS e "
    "JOIN old.maps AS m ON m.rowid = e.mapid "
    "JOIN main.folders AS f ON f.path = +m.path "
    "WHERE typeof(e.collection) = 'text' AND typeof(e.mapid) = 'integer' "
    "AND e.mapid BETWEEN 0 AND 4294967295 AND typeof(m.path) = 'text' "
    "AND f.rowid BETWEEN -2147483648 AND 2147483647)";

constexpr const char* kOldChartPaths =
    "SELECT path FROM old.difficulties WHERE typeof(path) = 'text' AND rowid IN "
    "(SELECT diffid FROM old.scores WHERE typeof(diffid) = 'integer' "
    "AND diffid BETWEEN 0 AND 4294967295)";
constexpr const char* kOldFolderPaths =
    "SELECT path FROM old.maps WHERE typeof(path) = 'text' AND rowid IN "
    "(SELECT mapid FROM old.collections WHERE typeof(collection) = 'text' "
    "AND typeof(mapid) = 'integer' AND mapid BETWEEN 0 AND 4294967295)";
constexpr const char* kNewChartPaths =
    "SELECT path FROM main.charts WHERE typeof(path) = 'text' AND typeof(hash) = 'text'";
constexpr const char* kNewFolderPaths =
    "SELECT path FROM main.folders WHERE typeof(path) = 'text' "
    "AND rowid BETWEEN -2147483648 AND 2147483647";

// The run's own lookups on the new database.
constexpr const char* kChartLookup = "SELECT hash FROM main.charts WHERE path=?";
constexpr const char* kFolderLookup = "SELECT rowid FROM main.folders WHERE path=?";

// The 0 or 1 of an EXISTS query; nullopt when it cannot be run.
std::optional<bool> ask(Connection& connection, const char* sql) {
  const auto answer = lookup<std::int64_t>(connection, sql);
  if (!answer) return std::nullopt;
  return *answer != 0;
}

// Column 0 of every row, each a text that the run can read; nullopt when the
// query cannot be run to its end.
std::optional<std::vector<std::string>> texts(Connection& connection, const char* sql) {
  auto statement = prepare(connection, sql);
  if (!statement) return std::nullopt;
  auto rows = start(std::move(*statement));
  if (!rows) return std::nullopt;
  std::vector<std::string> found;
  for (;;) {
    auto row = rows->next();
    if (!row) return std::nullopt;
    if (!*row) return found;
    // Not UTF-8: the run cannot read it either, so it links nothing.
    if (auto text = (*row)->get<std::string>(0)) found.push_back(std::move(*text));
  }
}

std::optional<SongPaths> song_paths(Connection& connection, const char* charts,
                                    const char* folders) {
  auto chart_paths = texts(connection, charts);
  auto folder_paths = texts(connection, folders);
  if (!chart_paths || !folder_paths) return std::nullopt;
  return SongPaths{std::move(*chart_paths), std::move(*folder_paths)};
}

// Whether the run itself would find an old path under the move.
bool run_finds_a_moved_path(Connection& connection, const SongsFolderMove& move) {
  for (const std::string& path : move.found.charts) {
    const std::string moved = moved_path(move, path);
    if (lookup<std::string>(connection, kChartLookup, {std::string_view(moved)})) return true;
  }
  for (const std::string& path : move.found.folders) {
    const std::string moved = moved_path(move, path);
    if (lookup<std::int32_t>(connection, kFolderLookup, {std::string_view(moved)})) return true;
  }
  return false;
}

PairLinks kind(PairLinks::Kind kind) { return PairLinks{kind, {}, {}}; }

// `connection` looks at the new database; the old one is attached to it only
// once the new one is known to hold songs, as attaching reads its whole -wal.
PairLinks links_of(Connection& connection, const std::string& old_path) {
  using Kind = PairLinks::Kind;
  const auto charts = ask(connection, "SELECT EXISTS (SELECT 1 FROM main.charts)");
  const auto folders = ask(connection, "SELECT EXISTS (SELECT 1 FROM main.folders)");
  if (charts != true && folders != true) {
    return kind(charts && folders ? Kind::NoSongs : Kind::Unknown);
  }
  if (!attach_to_look(connection, old_path, "old")) return kind(Kind::Unknown);

  const auto scores = ask(connection, kScoresLink);
  const auto entries = ask(connection, kEntriesLink);
  if (scores == true || entries == true) return kind(Kind::Some);
  if (!scores || !entries) return kind(Kind::Unknown);

  const auto old_paths = song_paths(connection, kOldChartPaths, kOldFolderPaths);
  if (!old_paths) return kind(Kind::Unknown);
  // Items whose paths the old database itself lacks: no new database would serve better.
  if (old_paths->charts.empty() && old_paths->folders.empty()) return kind(Kind::Unknown);
  const auto new_paths = song_paths(connection, kNewChartPaths, kNewFolderPaths);
  if (!new_paths) return kind(Kind::Unknown);

  const auto move = find_songs_folder_move(*old_paths, *new_paths);
  if (move && run_finds_a_moved_path(connection, *move)) {
    return PairLinks{Kind::FolderMoved, move->old_folder, move->new_folder};
  }
  return kind(Kind::None);
}

OldItems items_of(Connection& connection) {
  const auto scores = ask(connection, "SELECT EXISTS (SELECT 1 FROM main.scores)");
  const auto entries = ask(connection, "SELECT EXISTS (SELECT 1 FROM main.collections)");
  if (scores == true || entries == true) return OldItems::Some;
  if (scores && entries) return OldItems::None;
  return OldItems::Unknown;
}

}  // namespace

OldProbe probe_old_database(const std::string& path) {
  OldProbe probe;
  auto connection = look_at(path);
  if (!connection) return probe;
  watch_look_deadline(*connection);
  probe.content = content_of(*connection);
  if (probe.content == DatabaseContent::OldLayout || probe.content == DatabaseContent::Unknown) {
    probe.items = items_of(*connection);
  }
  return probe;
}

NewProbe probe_new_database(const std::string& path, const std::string& old_path) {
  NewProbe probe;
  auto connection = look_at(path);
  if (!connection) return probe;
  watch_look_deadline(*connection);
  probe.content = content_of(*connection);
  if (probe.content != DatabaseContent::NewLayout && probe.content != DatabaseContent::Unknown) {
    return probe;
  }
  probe.links = links_of(*connection, old_path);
  // Lookups cut short say nothing of what the files hold.
  if (LookDeadline::passed()) probe.links = kind(PairLinks::Kind::Unknown);
  return probe;
}

}  // namespace scorebridge::game
