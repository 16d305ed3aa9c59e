/*
 * Gives tests temporary folders, direct SQLite access and raw file contents. Query results pass
 * through rows(), which turns each column into text; value(), type_of() and sorted_rows() build on
 * it. Failures of SQL or of reading a file are recorded with ADD_FAILURE, which lets the test run
 * on, so callers then get an empty or partial result.
 */
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace scorebridge::testing {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("scorebridge-test-" + std::to_string(random()));
    // False means that the folder already exists, so another number is tried; only a folder
    // created here is kept and later removed.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.u8string();  // SQLite takes UTF-8 paths on every platform
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary folder";
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

TestDb::TestDb(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
  }
}

TestDb::~TestDb() { sqlite3_close_v2(db_); }

void TestDb::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << "SQL failed: " << (error ? error : "?") << "\n" << sql;
  }
  // SQLite allocates the message, so SQLite frees it; null is fine here.
  sqlite3_free(error);
}

std::vector<std::vector<std::string>> TestDb::rows(const std::string& sql) {
  std::vector<std::vector<std::string>> result;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(db_) << "\n" << sql;
    return result;
  }
  int rc = 0;
  // The last rc outlives the loop to tell the normal end, SQLITE_DONE, from an error part way
  // through the rows.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL:
          row.emplace_back("NULL");
          break;
        case SQLITE_BLOB:
          row.push_back("<blob " + std::to_string(sqlite3_column_bytes(stmt, i)) + ">");
          break;
        default:
          // The text is fetched before its length: this call may convert a number to text, and the
          // byte count must be that of the converted form.
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          row.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
      }
    }
    result.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(db_) << "\n" << sql;
  sqlite3_finalize(stmt);
  return result;
}

std::string TestDb::value(const std::string& sql) {
  auto result = rows(sql);
  if (result.size() != 1 || result[0].size() != 1) {
    ADD_FAILURE() << "expected one value from: " << sql;
    return {};
  }
  return result[0][0];
}

std::string TestDb::type_of(const std::string& sql) {
  // The inner parentheses make the query a scalar subquery: "SELECT 1" becomes "SELECT
  // typeof((SELECT 1))", which gives "integer".
  return value("SELECT typeof((" + sql + "))");
}

std::vector<std::vector<std::string>> sorted_rows(const std::string& path, const std::string& sql) {
  TestDb db(path);
  std::vector<std::vector<std::string>> rows = db.rows(sql);
  // Compares texts, not numbers: "10" sorts before "9".
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string file_bytes(const std::string& path) {
  // Through the UTF-8 path: a narrow name would be read in Windows' ANSI code page.
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace scorebridge::testing
