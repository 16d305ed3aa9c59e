#pragma once

#include <string>
#include <vector>

#include "support/test_db.h"

namespace scorebridge::testing {

// A generated game library (scripts/make-library) in a fresh folder, with a
// pristine copy of its new database for starting every run afresh.
class Library {
 public:
  Library(const std::string& size, double scale = 1.0, int seed = 1);

  const std::string& old_path() const { return old_path_; }
  const std::string& new_path() const { return new_path_; }
  // Puts the new database back as the generator wrote it.
  void reset_new() const;

 private:
  TempDir dir_;
  std::string old_path_ = dir_.file("old.db");
  std::string new_path_ = dir_.file("new.db");
  std::string pristine_path_ = dir_.file("pristine-new.db");
};

// What a run may not change: the old file's bytes, the new database's schema,
// every table of it but scores and collections, and the rows those two held.
struct Untouched {
  std::string old_bytes;
  std::vector<std::vector<std::string>> schema;
  std::vector<std::vector<std::string>> other_tables;
  std::vector<std::vector<std::string>> earlier_rows;

  static Untouched of(const std::string& old_path, const std::string& new_path);
};

// Fails the current test where a run changed what it may not.
void expect_untouched(const Untouched& before, const std::string& old_path,
                      const std::string& new_path);

// "ok" when SQLite finds the file sound.
std::string integrity(const std::string& path);

}  // namespace scorebridge::testing
