// The floor of the benchmark: what SQLite alone costs for one run. The same
// statements as the tool, on the same connections, in the same order, with
// the same rows held between the collection passes; but each statement is
// compiled once, nothing is printed and a failure builds no error, it only
// skips the item. scorebridge_floor OLD NEW [wal|persist]: the new
// database's journal as the tool has it, WAL mode for the run (the default),
// or the kept rollback journal that it falls back to.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Ends the process on failure, so callers use the handle unchecked. SQLITE_OPEN_NOMUTEX drops the
// connection's own lock, which suits a handle that a single thread uses.
sqlite3* open(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(
          path, &db,
          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
          nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", path);
    std::exit(1);
  }
  // A statement that meets another connection's lock retries for up to 5000 ms before it gives up
  // as busy.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_extended_result_codes(db, 1);
  return db;
}

// The caller owns the statement and must finalize it before the connection is closed, since
// sqlite3_close refuses while statements remain.
sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot prepare %s: %s\n", sql, sqlite3_errmsg(db));
    std::exit(1);
  }
  return stmt;
}

// Copies the value, because SQLite's pointer dies with the next step, reset or finalize. The
// braces fix the order of evaluation: text first, then the byte count of that same text form.
std::string text(sqlite3_stmt* stmt, int column) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
          static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

// Tells only whether a row exists: the reset ends the read and frees the statement for new
// bindings, so the row's columns cannot be read afterwards.
bool first_row(sqlite3_stmt* stmt) {
  const bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_reset(stmt);
  return found;
}

void bind_text(sqlite3_stmt* stmt, int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may change or go away before
  // the step.
  sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

// Follows each old score from its diffid to a chart path in the old database, then from that path
// to a hash in the new one; a score that misses either lookup is skipped. The scan stays on its
// row throughout, so its columns are still readable at the insert.
void scores(sqlite3* old_db, sqlite3* new_db) {
  sqlite3_stmt* scan =
      prepare(old_db, "SELECT diffid,score,crit,near,miss,gauge,gameflags,timestamp FROM scores");
  sqlite3_stmt* chart_path = prepare(old_db, "SELECT path FROM difficulties WHERE rowid=?");
  sqlite3_stmt* chart_hash = prepare(new_db, "SELECT hash FROM charts WHERE path=?");
  sqlite3_stmt* duplicate =
      prepare(new_db, "SELECT score FROM scores WHERE chart_hash=? AND timestamp=?");
  sqlite3_stmt* insert =
      prepare(new_db,
              "INSERT INTO Scores(score,crit,near,miss,gauge,gameflags,replay,timestamp,"
              "chart_hash) VALUES(?,?,?,?,?,?,?,?,?)");
  while (sqlite3_step(scan) == SQLITE_ROW) {
    sqlite3_bind_int64(chart_path, 1, sqlite3_column_int64(scan, 0));
    if (sqlite3_step(chart_path) != SQLITE_ROW) {
      // A stepped statement refuses new bindings until it is reset, so the miss needs a reset as
      // much as the hit does.
      sqlite3_reset(chart_path);
      continue;
    }
    const std::string path = text(chart_path, 0);
    sqlite3_reset(chart_path);
    bind_text(chart_hash, 1, path);
    if (sqlite3_step(chart_hash) != SQLITE_ROW) {
      sqlite3_reset(chart_hash);
      continue;
    }
    const std::string hash = text(chart_hash, 0);
    sqlite3_reset(chart_hash);
    // The test and the insert are one write transaction, as the tool makes them.
    sqlite3_exec(new_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    bind_text(duplicate, 1, hash);
    sqlite3_bind_int64(duplicate, 2, sqlite3_column_int64(scan, 7));
    if (first_row(duplicate)) {
      // Nothing was written; this gives the write lock back. With the transaction left open, the
      // next BEGIN would fail.
      sqlite3_exec(new_db, "ROLLBACK", nullptr, nullptr, nullptr);
      continue;
    }
    // Result columns count from 0 and parameters from 1, but diffid fills column 0, so the numbers
    // agree: score is column 1 and parameter 1.
    for (int column = 1; column <= 4; ++column) {
      sqlite3_bind_int64(insert, column, sqlite3_column_int64(scan, column));
    }
    sqlite3_bind_double(insert, 5, sqlite3_column_double(scan, 5));
    sqlite3_bind_int64(insert, 6, sqlite3_column_int64(scan, 6));
    sqlite3_bind_text(insert, 7, "", 0, SQLITE_STATIC);
    // The scan has no replay column, so the numbers part here: timestamp is column 7 but parameter
    // 8.
    sqlite3_bind_int64(insert, 8, sqlite3_column_int64(scan, 7));
    bind_text(insert, 9, hash);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_exec(new_db, "COMMIT", nullptr, nullptr, nullptr);
  }
  for (sqlite3_stmt* stmt : {scan, chart_path, chart_hash, duplicate, insert})
    sqlite3_finalize(stmt);
}

// Reads every collection's map paths into memory first, then looks up the folders and inserts. No
// transaction is opened here, so each insert commits on its own.
void collections(sqlite3* old_db, sqlite3* new_db) {
  std::vector<std::string> names;
  sqlite3_stmt* name_query = prepare(old_db, "SELECT DISTINCT collection FROM collections");
  while (sqlite3_step(name_query) == SQLITE_ROW) names.push_back(text(name_query, 0));
  sqlite3_finalize(name_query);

  std::unordered_map<std::string, std::vector<std::string>> paths;
  std::unordered_map<std::string, unsigned> counts;
  sqlite3_stmt* entries = prepare(old_db, "SELECT mapid FROM collections WHERE collection=?");
  sqlite3_stmt* map_path = prepare(old_db, "SELECT path FROM maps WHERE rowid=?");
  for (const std::string& name : names) {
    std::vector<std::string> list;
    unsigned count = 0;
    bind_text(entries, 1, name);
    while (sqlite3_step(entries) == SQLITE_ROW) {
      ++count;
      sqlite3_bind_int64(map_path, 1, sqlite3_column_int64(entries, 0));
      // An entry whose map has no row adds no path.
      if (sqlite3_step(map_path) == SQLITE_ROW) list.push_back(text(map_path, 0));
      sqlite3_reset(map_path);
    }
    sqlite3_reset(entries);
    counts[name] = count;
    paths[name] = std::move(list);
  }
  sqlite3_finalize(entries);
  sqlite3_finalize(map_path);

  sqlite3_stmt* folder = prepare(new_db, "SELECT rowid FROM folders WHERE path=?");
  sqlite3_stmt* insert =
      prepare(new_db, "INSERT INTO collections(folderid,collection) VALUES(?,?)");
  for (const auto& [name, list] : paths) {
    // All folder ids of a collection are gathered before its first insert. A path without a folder
    // gives no id, and a path listed twice gives its id twice.
    std::vector<sqlite3_int64> ids;
    for (const std::string& path : list) {
      bind_text(folder, 1, path);
      if (sqlite3_step(folder) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(folder, 0));
      sqlite3_reset(folder);
    }
    for (const sqlite3_int64 id : ids) {
      sqlite3_bind_int64(insert, 1, id);
      bind_text(insert, 2, name);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(folder);
  sqlite3_finalize(insert);
}

}  // namespace

int main(int argc, char** argv) {
  // With a wrong argument count this falls back to "wal", and the count test below still rejects
  // the call.
  const std::string journal = argc == 4 ? argv[3] : "wal";
  if ((argc != 3 && argc != 4) || (journal != "wal" && journal != "persist")) {
    std::fprintf(stderr, "usage: %s OLD_DB NEW_DB [wal|persist]\n", argv[0]);
    return 2;
  }
  sqlite3* old_db = open(argv[1]);
  sqlite3* new_db = open(argv[2]);
  // The tool's settings of the new connection (db/connection.cc).
  sqlite3_exec(new_db, "PRAGMA cache_size = -65536; PRAGMA synchronous = EXTRA", nullptr, nullptr,
               nullptr);
  if (journal == "wal") {
    // FULL replaces the EXTRA set above; in WAL mode it syncs the log at each commit.
    sqlite3_exec(new_db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                 nullptr);
  } else {
    sqlite3_exec(new_db, "PRAGMA journal_mode = PERSIST", nullptr, nullptr, nullptr);
  }
  sqlite3_exec(new_db, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
  sqlite3_stmt* pragma = prepare(new_db, "PRAGMA foreign_keys");
  first_row(pragma);
  sqlite3_finalize(pragma);
  scores(old_db, new_db);
  collections(old_db, new_db);
  // Leaving WAL mode folds the log back into the database file and needs the connection free of
  // running statements, which holds because both phases have finalized theirs.
  sqlite3_exec(new_db, "PRAGMA synchronous = EXTRA; PRAGMA journal_mode = DELETE", nullptr, nullptr,
               nullptr);
  sqlite3_close(new_db);
  sqlite3_close(old_db);
  return 0;
}
