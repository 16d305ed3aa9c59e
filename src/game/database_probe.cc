/*
 * Sorts a database file by counts alone: its pages first, then the tables and columns that mark
 * each layout. The page count is the first read, so only its error is sorted into kinds; a mark
 * count that fails gives Unknown.
 */
#include "game/database_probe.h"

#include <cstdint>

#include "db/look_failure.h"
#include "db/queries.h"
#include "game/layouts.h"

namespace scorebridge::game {

using db::Connection;
using db::DatabaseError;
using db::lookup;
namespace {

DatabaseContent content_of_unreadable(const DatabaseError& error) {
  if (db::is_not_a_database(error)) return DatabaseContent::NotSqlite;
  if (db::is_interrupted_change(error)) return DatabaseContent::Interrupted;
  return DatabaseContent::Unknown;
}

}  // namespace

DatabaseContent content_of(Connection& connection) {
  const auto pages = lookup<std::int64_t>(connection, marks::kPageCount);
  if (!pages) return content_of_unreadable(pages.error());
  if (*pages == 0) return DatabaseContent::Empty;
  const auto old_marks = lookup<std::int64_t>(connection, marks::kOldMarks);
  const auto new_marks = lookup<std::int64_t>(connection, marks::kNewMarks);
  const auto game_tables = lookup<std::int64_t>(connection, marks::kGameTables);
  if (!old_marks || !new_marks || !game_tables) return DatabaseContent::Unknown;
  // One layout wins only when the other has no mark at all: 3 old marks and 1 new one pass neither
  // test and end as Unknown.
  if (*old_marks > 0 && *new_marks == 0) return DatabaseContent::OldLayout;
  if (*new_marks > 0 && *old_marks == 0) return DatabaseContent::NewLayout;
  if (*game_tables == 0) return DatabaseContent::Neither;
  return DatabaseContent::Unknown;
}

}  // namespace scorebridge::game
