#include "db/file_check.h"

#include <sqlite3.h>

#include "db/failure_reach.h"
#include "db/look_connection.h"
#include "db/look_failure.h"
#include "db/queries.h"

namespace scorebridge::db {
namespace {

FileCheck check_of_failure(const DatabaseError& error) {
  // A hot journal beside it is a change that the next writer plays back.
  if (is_interrupted_change(error)) return FileCheck::unknown;
  if (is_not_a_database(error)) return FileCheck::not_a_database;
  const auto* failure = error.as<SqliteFailure>();
  if (failure != nullptr && (failure->extended_code & 0xFF) == SQLITE_CORRUPT) {
    return FileCheck::damaged;
  }
  return reach_of(error) == FailureReach::whole_file ? FileCheck::unreadable : FileCheck::unknown;
}

}  // namespace

FileCheck check_file(const std::string& path) {
  auto look = look_at(path);
  if (!look) return check_of_failure(look.error());
  // Its first row is "ok" for a sound file, or tells the first fault found.
  const auto verdict = lookup<std::string>(*look, "PRAGMA quick_check");
  (void)look->close();
  if (!verdict) return check_of_failure(verdict.error());
  return *verdict == "ok" ? FileCheck::sound : FileCheck::damaged;
}

}  // namespace scorebridge::db
