#include "game/pair_probe.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/look_connection.h"
#include "db/look_deadline.h"
#include "db/queries.h"
#include "game/layout_rows.h"
#include "game/layouts.h"
#include "game/songs_folder_move.h"

namespace scorebridge::game {

using db::attach_to_look;
using db::Connection;
using db::look_at;
using db::LookDeadline;
using db::lookup;
using db::query;
using db::watch_look_deadline;
namespace {

// Every path that the checks read, old or new, is read as the run reads an old
// chart's path: the one result column of each of the checks' path queries.
constexpr const ReadColumn& kPath = old_layout::kChartPath;
constexpr ReadColumns<1> kPathColumns = {&kPath};
static_assert(old_layout::kChartPath.read == ReadAs::Text &&
                  old_layout::kSongPath.read == ReadAs::Text &&
                  new_layout::kChartPath.read == ReadAs::Text &&
                  new_layout::kFolderPath.read == ReadAs::Text,
              "the checks read every path as one type");

// The 0 or 1 of an EXISTS query; nullopt when it cannot be run.
std::optional<bool> ask(Connection& connection, std::string_view sql) {
  const auto answer = lookup<std::int64_t>(connection, sql);
  if (!answer) return std::nullopt;
  return *answer != 0;
}

// Column 0 of every row, each a text that the run can read; nullopt when the
// query cannot be run to its end.
std::optional<std::vector<std::string>> texts(Connection& connection, std::string_view sql) {
  auto rows = query(connection, sql);
  if (!rows) return std::nullopt;
  std::vector<std::string> found;
  for (const db::Result<db::Row>& row : *rows) {
    if (!row) return std::nullopt;
    // Not UTF-8: the run cannot read it either, so it links nothing.
    if (auto text = read_column<kPathColumns, kPath>(*row)) {
      found.push_back(std::move(*text));
    }
  }
  return found;
}

std::optional<SongPaths> song_paths(Connection& connection, std::string_view charts,
                                    std::string_view folders) {
  auto chart_paths = texts(connection, charts);
  auto folder_paths = texts(connection, folders);
  if (!chart_paths || !folder_paths) return std::nullopt;
  return SongPaths{std::move(*chart_paths), std::move(*folder_paths)};
}

// The run's own lookups of a chart's hash and of a song folder's id, as the
// run reads them: whether the run finds `path` in the new database. A value
// that the run cannot read finds nothing; nullopt when the lookup failed
// for the file's sake (damaged, cut short), which says nothing.
template <class T>
std::optional<bool> found(const db::Result<T>& value) {
  if (value) return true;
  if (miss_of(value.error()) == LookupMiss::NoAnswer) return std::nullopt;
  return false;
}
std::optional<bool> run_finds_chart(Connection& connection, const std::string& path) {
  return found(new_layout::chart_hash(connection, path));
}
std::optional<bool> run_finds_folder(Connection& connection, const std::string& path) {
  return found(new_layout::folder_id(connection, path));
}
using RunFinds = std::optional<bool> (*)(Connection&, const std::string&);

// Whether the run would find one of the old paths that `candidates` yields in
// column 0, each a path that some new one equals. The path is read as the run
// reads it, then looked up with the run's own statement, which takes the first
// of several songs at one path; each path is tried once. nullopt when the
// query cannot be run to its end.
std::optional<bool> run_finds_one(Connection& connection, std::string_view candidates,
                                  RunFinds run_finds) {
  auto rows = query(connection, candidates);
  if (!rows) return std::nullopt;
  std::unordered_set<std::string> tried;
  for (const db::Result<db::Row>& row : *rows) {
    if (!row) return std::nullopt;
    auto path = read_column<kPathColumns, kPath>(*row);
    if (!path || !tried.insert(*path).second) continue;
    if (const auto finds = run_finds(connection, *path); finds != false) return finds;
  }
  return false;
}

// Whether the run itself finds one of the new paths that the move finds old ones as.
bool run_finds_a_moved_path(Connection& connection, const SongsFolderMove& move) {
  for (const std::string& path : move.found.charts) {
    if (run_finds_chart(connection, path) == true) return true;
  }
  for (const std::string& path : move.found.folders) {
    if (run_finds_folder(connection, path) == true) return true;
  }
  return false;
}

PairLinks kind(PairLinks::Kind kind) { return PairLinks{kind, {}, {}}; }

// `connection` looks at the new database; the old one is attached to it only
// once the new one is known to hold songs, as attaching reads its whole -wal.
PairLinks links_of(Connection& connection, const std::string& old_path) {
  using Kind = PairLinks::Kind;
  const auto charts = ask(connection, pair_queries::kAnyChart);
  const auto folders = ask(connection, pair_queries::kAnyFolder);
  if (charts != true && folders != true) {
    return kind(charts && folders ? Kind::NoSongs : Kind::Unknown);
  }
  if (!attach_to_look(connection, old_path, "old")) return kind(Kind::Unknown);

  const auto scores =
      run_finds_one(connection, pair_queries::scores_meeting_charts(), run_finds_chart);
  if (scores == true) return kind(Kind::Some);
  const auto entries =
      run_finds_one(connection, pair_queries::entries_meeting_folders(), run_finds_folder);
  if (entries == true) return kind(Kind::Some);
  if (!scores || !entries) return kind(Kind::Unknown);

  const auto old_paths =
      song_paths(connection, pair_queries::old_chart_paths(), pair_queries::old_song_paths());
  if (!old_paths) return kind(Kind::Unknown);
  // Items whose paths the old database itself lacks: no new database would serve better.
  if (old_paths->charts.empty() && old_paths->folders.empty()) return kind(Kind::Unknown);
  const auto new_paths =
      song_paths(connection, pair_queries::new_chart_paths(), pair_queries::new_folder_paths());
  if (!new_paths) return kind(Kind::Unknown);

  const auto move = find_songs_folder_move(*old_paths, *new_paths);
  if (move && run_finds_a_moved_path(connection, *move)) {
    const Kind found = move->folder_moved ? Kind::FolderMoved : Kind::LetterCaseDiffers;
    return PairLinks{found, move->old_folder, move->new_folder};
  }
  return kind(Kind::None);
}

OldItems items_of(Connection& connection) {
  const auto scores = ask(connection, pair_queries::kAnyScore);
  const auto entries = ask(connection, pair_queries::kAnyEntry);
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
