#include "run/collection_recovery.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/row.h"
#include "db/rows.h"
#include "game/layout_rows.h"
#include "run/run_failure.h"
#include "run/run_report.h"

namespace scorebridge {
namespace {

using db::Connection;
using db::Result;

namespace old_layout = game::old_layout;
namespace new_layout = game::new_layout;
using game::LookupMiss;
using game::miss_of;

// What the old database holds of one collection.
struct GatheredCollection {
  // Every row the entry query delivered, readable or not.
  std::uint32_t entry_count = 0;
  // A step failed before the query's end: entries after `entry_count` may exist.
  bool rest_unread = false;
  // The folder path of each entry whose song was found, in query order.
  std::vector<std::string> folder_paths;
};

// Each collection under its name, in the order of the names list, so that the
// second pass visits them as the first did and two runs on the same files
// print the same lines.
using GatheredCollections = std::vector<std::pair<std::string, GatheredCollection>>;

tl::unexpected<CollectionsEnd> unreadable_name(db::DatabaseError error) {
  return tl::make_unexpected(CollectionsEnd(UnreadableCollectionName{std::move(error)}));
}

// Every name is read before the first collection is looked at, so an
// unreadable name ends the phase before any entry has been touched.
base::Result<std::vector<std::string>, CollectionsEnd> read_collection_names(Connection& old_db) {
  SB_TRY_ASSIGN(db::Rows rows, on(RunDatabase::old_db, old_layout::collection_names(old_db)));
  std::vector<std::string> names;
  for (const Result<db::Row>& row : rows) {
    if (!row) {
      // A lock or memory that ends the run ends it as anywhere else.
      SB_TRY(stop_if_run_ends(RunDatabase::old_db, row.error()));
      return unreadable_name(row.error());
    }
    Result<std::string> name = old_layout::collection_name(*row);
    if (!name) return unreadable_name(std::move(name).error());
    names.push_back(std::move(*name));
  }
  return names;
}

// Only a lookup that found no row tells that the song is not there; any other
// failure (a lock, a damaged or wrong file, an unreadable value) says nothing
// about it, and is reported with its reason.
void tell_lost_in_old_db(RunReport& report, const std::string& name, std::uint32_t map_id,
                         const db::DatabaseError& error) {
  if (miss_of(error) == LookupMiss::NoRow) {
    report.entry_not_in_old(name, map_id);
  } else {
    report.entry_old_search_failed(name, map_id, error);
  }
}

void tell_lost_in_new_db(RunReport& report, const std::string& name, const std::string& path,
                         const db::DatabaseError& error) {
  if (miss_of(error) == LookupMiss::NoRow) {
    report.entry_not_in_new(name, path);
  } else {
    report.entry_new_search_failed(name, path, error);
  }
}

RunResult<GatheredCollection> gather_collection(Connection& old_db, const std::string& name,
                                                RunReport& report) {
  SB_TRY_ASSIGN(db::Rows rows,
                on(RunDatabase::old_db, old_layout::collection_entries(old_db, name)));
  GatheredCollection gathered;
  for (const Result<db::Row>& row : rows) {
    if (!row) {
      // The iteration has ended with it; the entries after it are lost too.
      report.collection_rest_unread(name, row.error());
      SB_TRY(stop_if_run_ends(RunDatabase::old_db, row.error()));
      gathered.rest_unread = true;
      return gathered;
    }
    ++gathered.entry_count;
    const Result<std::uint32_t> map_id = old_layout::entry_song_id(*row);
    if (!map_id) {
      report.entry_id_unread(name, gathered.entry_count, map_id.error());
      continue;
    }
    Result<std::string> path = old_layout::song_path(old_db, *map_id);
    if (!path) {
      tell_lost_in_old_db(report, name, *map_id, path.error());
      SB_TRY(stop_if_run_ends(RunDatabase::old_db, path.error()));
      continue;
    }
    gathered.folder_paths.push_back(std::move(*path));
  }
  return gathered;
}

RunResult<GatheredCollections> gather_collections(Connection& old_db,
                                                  const std::vector<std::string>& names,
                                                  RunReport& report) {
  GatheredCollections collections;
  collections.reserve(names.size());
  for (const std::string& name : names) {
    SB_TRY_ASSIGN(GatheredCollection gathered, gather_collection(old_db, name, report));
    collections.emplace_back(name, std::move(gathered));
  }
  return collections;
}

RunResult<std::vector<std::int32_t>> find_folder_ids(Connection& new_db, const std::string& name,
                                                     const std::vector<std::string>& folder_paths,
                                                     RunReport& report) {
  std::vector<std::int32_t> folder_ids;
  for (const std::string& path : folder_paths) {
    Result<std::int32_t> folder_id = new_layout::folder_id(new_db, path);
    if (!folder_id) {
      tell_lost_in_new_db(report, name, path, folder_id.error());
      SB_TRY(stop_if_run_ends(RunDatabase::new_db, folder_id.error()));
      continue;
    }
    folder_ids.push_back(*folder_id);
  }
  return folder_ids;
}

RunResult<std::int32_t> add_entries(Connection& new_db, const std::string& name,
                                    const std::vector<std::int32_t>& folder_ids,
                                    RunReport& report) {
  std::int32_t added = 0;
  for (const std::int32_t folder_id : folder_ids) {
    Result<std::int64_t> inserted = new_layout::insert_entry(new_db, {folder_id, name});
    if (!inserted) {
      report.entry_not_added(name, folder_id, inserted.error());
      SB_TRY(stop_if_run_ends(RunDatabase::new_db, inserted.error()));
      continue;
    }
    ++added;
  }
  return added;
}

}  // namespace

base::Result<std::vector<std::string>, CollectionsEnd> recover_collections(
    Connection& old_db, Connection& new_db, platform::Console& console) {
  RunReport report(console);
  report.collections_heading();
  SB_TRY_ASSIGN(const std::vector<std::string> names, read_collection_names(old_db));
  SB_TRY_ASSIGN(const GatheredCollections collections, gather_collections(old_db, names, report));

  std::vector<std::string> summary_lines;
  for (const auto& [name, gathered] : collections) {
    // A failure that ends the run ends the phase with its error, after the entry's line.
    SB_TRY_ASSIGN(const std::vector<std::int32_t> folder_ids,
                  find_folder_ids(new_db, name, gathered.folder_paths, report));
    SB_TRY_ASSIGN(const std::int32_t added, add_entries(new_db, name, folder_ids, report));
    summary_lines.push_back(
        collection_summary_line(name, added, gathered.entry_count, gathered.rest_unread));
  }
  return summary_lines;
}

}  // namespace scorebridge
