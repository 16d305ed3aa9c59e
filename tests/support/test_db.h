#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace scorebridge::testing {

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A raw connection for building and inspecting test databases, independent of
// the code under test. Every failure fails the current test.
class TestDb {
 public:
  explicit TestDb(const std::string& path);
  ~TestDb();
  TestDb(const TestDb&) = delete;
  TestDb& operator=(const TestDb&) = delete;

  void exec(const std::string& sql);
  // Each row as texts; NULL reads as "NULL", a blob as "<blob N>".
  std::vector<std::vector<std::string>> rows(const std::string& sql);
  // The single value of a query, as rows() renders it.
  std::string value(const std::string& sql);
  // The storage type of the single value of a query ("integer", "real", ...).
  std::string type_of(const std::string& sql);

  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// The rows of a query on the database at `path`, as rows() renders them, in
// sorted order: what a run stored, whatever order it stored it in.
std::vector<std::vector<std::string>> sorted_rows(const std::string& path, const std::string& sql);

// The bytes of a file, for checking that a database was not written.
std::string file_bytes(const std::string& path);

}  // namespace scorebridge::testing
