#include "game/database_probe.h"

#include <sqlite3.h>

#include <cstdint>

#include "db/look_connection.h"
#include "db/queries.h"

namespace scorebridge::game {

using db::Connection;
using db::DatabaseError;
using db::SqliteFailure;
using db::look_at;
using db::lookup;
namespace {

// How many of the marks of a layout a database holds: tables (or views) by
// name, and the column by which its scores and collections point at them.
constexpr const char* kOldMarks =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND "
    "name COLLATE NOCASE IN ('difficulties', 'maps')) + "
    "(SELECT count(*) FROM pragma_table_info('scores') WHERE name = 'diffid' COLLATE NOCASE) + "
    "(SELECT count(*) FROM pragma_table_info('collections') WHERE name = 'mapid' COLLATE NOCASE)";
constexpr const char* kNewMarks =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND "
    "name COLLATE NOCASE IN ('charts', 'folders')) + "
    "(SELECT count(*) FROM pragma_table_info('scores') WHERE name = 'chart_hash' COLLATE "
    "NOCASE) + "
    "(SELECT count(*) FROM pragma_table_info('collections') WHERE name = 'folderid' COLLATE "
    "NOCASE)";
constexpr const char* kGameTables =
    "SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND name COLLATE NOCASE "
    "IN ('scores', 'collections', 'difficulties', 'maps', 'charts', 'folders')";

DatabaseContent content_of_unreadable(const DatabaseError& error) {
  const auto* failure = error.as<SqliteFailure>();
  if (failure == nullptr) return DatabaseContent::Unknown;
  if ((failure->extended_code & 0xFF) == SQLITE_NOTADB) return DatabaseContent::NotSqlite;
  if (failure->extended_code == SQLITE_READONLY_ROLLBACK) return DatabaseContent::Interrupted;
  return DatabaseContent::Unknown;
}

}  // namespace

DatabaseContent content_of(Connection& connection) {
  const auto pages = lookup<std::int64_t>(connection, "PRAGMA page_count");
  if (!pages) return content_of_unreadable(pages.error());
  if (*pages == 0) return DatabaseContent::Empty;
  const auto old_marks = lookup<std::int64_t>(connection, kOldMarks);
  const auto new_marks = lookup<std::int64_t>(connection, kNewMarks);
  const auto game_tables = lookup<std::int64_t>(connection, kGameTables);
  if (!old_marks || !new_marks || !game_tables) return DatabaseContent::Unknown;
  if (*old_marks > 0 && *new_marks == 0) return DatabaseContent::OldLayout;
  if (*new_marks > 0 && *old_marks == 0) return DatabaseContent::NewLayout;
  if (*game_tables == 0) return DatabaseContent::Neither;
  return DatabaseContent::Unknown;
}

DatabaseContent probe_database(const std::string& path) {
  auto connection = look_at(path);
  if (!connection) return DatabaseContent::Unknown;
  return content_of(*connection);
}

}  // namespace scorebridge::game
