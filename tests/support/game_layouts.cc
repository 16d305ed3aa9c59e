#include "support/game_layouts.h"

#include <cstddef>
#include <fstream>

namespace scorebridge::testing {

// The layouts live in old_layout.sql and new_layout.sql, which the library
// generator (scripts/make-library) reads too; the build copies them in here.
#include "support/game_layouts_sql.inc"

void damage_new_table(GameFiles& files, const std::string& table) {
  const long page = std::stol(
      files.new_db.value("SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'"));
  const long size = std::stol(files.new_db.value("PRAGMA page_size"));
  std::fstream file(files.new_path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * size);
  file << std::string(static_cast<std::size_t>(size), '\xff');
}

}  // namespace scorebridge::testing
