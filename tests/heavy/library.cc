/*
 * Builds a generated library on disk and checks what a run did to it. The constructor keeps a copy
 * of the new database, and reset_new puts that copy back between runs. Untouched::of takes a
 * snapshot before a run, and expect_untouched takes a second one afterwards and compares the two.
 */
#include "library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace scorebridge::testing {
namespace {

std::string quote(const std::string& text) { return "'" + text + "'"; }

}  // namespace

Library::Library(const std::string& size, double scale, int seed) {
  std::ostringstream command;
  command << "python3 " << quote(SCOREBRIDGE_MAKE_LIBRARY) << " --size " << size << " --scale "
          << scale << " --seed " << seed << " " << quote(dir_.path()) << " >/dev/null";
  if (std::system(command.str().c_str()) != 0) ADD_FAILURE() << "failed: " << command.str();
  // Copied before any run can open the new database; reset_new depends on it.
  std::filesystem::copy_file(new_path_, pristine_path_);
}

void Library::reset_new() const {
  // Side files of a killed run must go first, or SQLite could apply them to the restored copy.
  // Removing a missing file is no error.
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    std::filesystem::remove(new_path_ + suffix);
  std::filesystem::copy_file(pristine_path_, new_path_,
                             std::filesystem::copy_options::overwrite_existing);
}

Untouched Untouched::of(const std::string& old_path, const std::string& new_path) {
  Untouched state;
  state.old_bytes = file_bytes(old_path);
  TestDb db(new_path);
  state.schema = db.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
  for (const auto& table :
       db.rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
    const std::string& name = table[0];
    // The table name leads each row, so equal rows of two tables stay distinct, and rowid order
    // makes two snapshots comparable.
    auto rows = db.rows("SELECT '" + name + "', rowid, * FROM \"" + name + "\" ORDER BY rowid");
    const bool grows = name == "scores" || name == "collections";
    auto& into = grows ? state.earlier_rows : state.other_tables;
    into.insert(into.end(), rows.begin(), rows.end());
  }
  return state;
}

void expect_untouched(const Untouched& before, const std::string& old_path,
                      const std::string& new_path) {
  EXPECT_TRUE(file_bytes(old_path) == before.old_bytes) << "the old database was written";
  const Untouched after = Untouched::of(old_path, new_path);
  EXPECT_EQ(after.schema, before.schema);
  EXPECT_TRUE(after.other_tables == before.other_tables)
      << "a table other than scores and collections changed";
  // The rows that were there stay as they were; a run only adds rows after them.
  ASSERT_GE(after.earlier_rows.size(), before.earlier_rows.size());
  // Looks for the earlier rows in order, with new ones allowed between them. Earlier rows a, b
  // against a, x, b give 2 and pass; against a, x they give 1 and fail.
  std::size_t found = 0;
  for (const auto& row : after.earlier_rows) {
    if (found < before.earlier_rows.size() && row == before.earlier_rows[found]) ++found;
  }
  EXPECT_EQ(found, before.earlier_rows.size()) << "a row that was in scores or collections changed";
}

std::string integrity(const std::string& path) {
  TestDb db(path);
  return db.value("PRAGMA integrity_check");
}

}  // namespace scorebridge::testing
