#include "db/look_connection.h"

#include <sqlite3.h>

#include <string_view>

#include "db/connection_access.h"
#include "db/look_deadline.h"
#include "db/queries.h"

namespace scorebridge::db {
namespace {

bool kept_in_uri(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// `path` as a read-only SQLite URI: every byte that could be read as part of
// the URI's syntax is percent-encoded, so the name reaches the file system
// unchanged.
std::string file_uri(const std::string& path) {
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
  return uri + "?mode=ro";
}

// SQLite calls it every this many steps of a statement: often enough to stop
// within a fraction of a millisecond, rarely enough to cost nothing.
constexpr int kStepsBetweenLooks = 1000;

int stop_when_passed(void*) { return LookDeadline::passed() ? 1 : 0; }

}  // namespace

Result<Connection> look_at(const std::string& path) {
  return Connection::open_to_look(file_uri(path));
}

Result<Connection> read_in_place(const std::string& path) {
  return Connection::open_to_read(file_uri(path));
}

void watch_look_deadline(Connection& connection) {
  sqlite3_progress_handler(ConnectionAccess::handle(connection), kStepsBetweenLooks,
                           stop_when_passed, nullptr);
}

Result<void> attach_to_look(Connection& connection, const std::string& path,
                            const std::string& schema) {
  const std::string uri = file_uri(path);
  SB_TRY(execute(connection, "ATTACH ? AS ?", {std::string_view(uri), std::string_view(schema)}));
  return {};
}

}  // namespace scorebridge::db
