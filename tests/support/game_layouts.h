#pragma once

#include <string>

#include "support/test_db.h"

namespace scorebridge::testing {

// The game's old layout: songs as `maps`, charts as `difficulties`, scores by
// `diffid`, collections by `mapid`, with the other columns a real one has.
extern const char* const kOldLayout;

// The game's newer layout: songs as `folders`, charts as `charts` with their
// hash, scores by `chart_hash`. As the game creates it: no index on
// charts.path, folders.path or scores.chart_hash, and a collections table
// whose foreign key on `folderid` names folders(rowid).
extern const char* const kNewLayout;

// An old and a new database file in a fresh folder, laid out as the game does,
// with a raw connection to each for filling and checking them.
struct GameFiles {
  TempDir dir;
  std::string old_path = dir.file("old.db");
  std::string new_path = dir.file("new.db");
  TestDb old_db{old_path};
  TestDb new_db{new_path};

  GameFiles() {
    old_db.exec(kOldLayout);
    new_db.exec(kNewLayout);
  }
};

// Fills the first page of `table` in the new database with bytes no page has,
// as a damaged drive leaves it: SQLite then finds the file malformed.
void damage_new_table(GameFiles& files, const std::string& table);

}  // namespace scorebridge::testing
