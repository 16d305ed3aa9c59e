#include "db/database_probe.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#include "db/connection.h"
#include "db/queries.h"

namespace scorebridge::db {
namespace {

namespace fs = std::filesystem;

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

bool kept_in_uri(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// `path` as an SQLite URI with `query`: every byte that could be read as part
// of the URI's syntax is percent-encoded, so the name reaches the file
// system unchanged.
std::string file_uri(const std::string& path, const char* query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  // An empty authority, so that a path that begins with "//" stays a path;
  // SQLite takes "/C:" for a Windows drive.
  if (!path.empty() && path[0] == '/') {
    uri += "//";
  } else if (path.size() >= 2 && path[1] == ':') {
    uri += "///";
  }
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (kept_in_uri(c)) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri + "?" + query;
}

bool has_bytes(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return !error && size > 0;
}

bool is_not_a_database(const DatabaseError& error) {
  const auto* failure = error.as<SqliteFailure>();
  // The mask lets an extended form of the code count as well.
  return failure != nullptr && (failure->extended_code & 0xFF) == SQLITE_NOTADB;
}

DatabaseContent content_of(Connection& connection) {
  const auto pages = lookup<std::int64_t>(connection, "PRAGMA page_count");
  if (!pages)
    return is_not_a_database(pages.error()) ? DatabaseContent::NotSqlite : DatabaseContent::Unknown;
  // An empty file is a valid database of zero pages to SQLite, so it must be caught before the
  // counts below, which would make it Neither.
  if (*pages == 0) return DatabaseContent::Empty;
  const auto old_marks = lookup<std::int64_t>(connection, kOldMarks);
  const auto new_marks = lookup<std::int64_t>(connection, kNewMarks);
  const auto game_tables = lookup<std::int64_t>(connection, kGameTables);
  if (!old_marks || !new_marks || !game_tables) return DatabaseContent::Unknown;
  if (*old_marks > 0 && *new_marks == 0) return DatabaseContent::OldLayout;
  if (*new_marks > 0 && *old_marks == 0) return DatabaseContent::NewLayout;
  if (*game_tables == 0) return DatabaseContent::Neither;
  // Marks of both layouts end here, as with maps and charts together (1 old, 1 new), and so does a
  // scores table with no mark at all.
  return DatabaseContent::Unknown;
}

DatabaseContent probe_uri(std::string uri) {
  auto connection = Connection::open_to_look(std::move(uri));
  if (!connection) return DatabaseContent::Unknown;
  return content_of(*connection);
}

// A private folder under the system's temporary folder, removed with its content.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return;
    std::random_device random;
    for (int attempt = 0; attempt < 8 && path_.empty(); ++attempt) {
      fs::path candidate = base / ("scorebridge-look-" + std::to_string(random()));
      if (fs::create_directory(candidate, error)) path_ = candidate;
    }
  }
  ~ScratchFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A WAL journal: SQLite would read it through its index beside the file,
// and mark its reading there, so it reads copies of both files in a folder of
// its own instead.
DatabaseContent probe_copy(const fs::path& file, const fs::path& journal) {
  ScratchFolder scratch;
  if (scratch.path().empty()) return DatabaseContent::Unknown;
  const fs::path copy = scratch.path() / "look.db";
  std::error_code error;
  fs::copy_file(file, copy, error);
  if (!error) fs::copy_file(journal, scratch.path() / "look.db-wal", error);
  if (error) return DatabaseContent::Unknown;
  return probe_uri(file_uri(copy.u8string(), "mode=ro"));
}

}  // namespace

DatabaseContent probe_database(const std::string& path) {
  const fs::path file = fs::u8path(path);
  const fs::path journal = fs::u8path(path + "-wal");
  // Without a WAL journal the file is all there is: it is read as it lies,
  // with no lock taken, so nothing another program holds can make us wait.
  if (!has_bytes(journal)) return probe_uri(file_uri(path, "mode=ro&immutable=1"));
  return probe_copy(file, journal);
}

}  // namespace scorebridge::db
