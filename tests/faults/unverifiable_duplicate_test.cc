// A score whose duplicate test cannot run is lost for this run, never stored
// a second time: the tool only adds rows, so a second copy would stay.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "run/process.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"

namespace scorebridge::testing {
namespace {

int compare_bytes(void*, int left_size, const void* left, int right_size, const void* right) {
  const std::string a(static_cast<const char*>(left), static_cast<std::size_t>(left_size));
  const std::string b(static_cast<const char*>(right), static_cast<std::size_t>(right_size));
  return a.compare(b);
}

TEST(UnverifiableDuplicate, IsLostRatherThanStoredTwice) {
  GameFiles files;
  files.old_db.exec(R"sql(
    INSERT INTO difficulties(rowid, path) VALUES (1, 'songs/alpha/ex.ksh');
    INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, timestamp)
      VALUES (1, 9876543, 1200, 30, 2, 0.875, 1, 1700000001);
  )sql");
  // A collation that only the raw connection knows: the tool cannot compare
  // chart hashes, so its duplicate test fails to prepare, while an insert,
  // which compares nothing, would go through.
  ASSERT_EQ(sqlite3_create_collation(files.new_db.handle(), "game_hash", SQLITE_UTF8, nullptr,
                                     compare_bytes),
            SQLITE_OK);
  files.new_db.exec(R"sql(
    DROP TABLE scores;
    CREATE TABLE scores (score INTEGER, crit INTEGER, near INTEGER, miss INTEGER, gauge REAL,
      gameflags INTEGER, replay TEXT, timestamp INTEGER, chart_hash TEXT COLLATE game_hash);
    INSERT INTO charts(path, hash) VALUES ('songs/alpha/ex.ksh', 'hashA');
    INSERT INTO scores VALUES (9876543, 1200, 30, 2, 0.875, 1, '', 1700000001, 'hashA');
  )sql");

  ScriptedPlatform p;
  p.choose(files.old_path);
  p.choose(files.new_path);
  EXPECT_EQ(run_process(p.platform), 0) << p.console.err;

  EXPECT_NE(p.console.out.find("Lost valid score: Score {\n    hash: \"hashA\",\n"),
            std::string::npos)
      << p.console.out;
  EXPECT_NE(p.console.out.find("Recovered 0/1 scores\n"), std::string::npos) << p.console.out;
  EXPECT_EQ(files.new_db.value("SELECT count(*) FROM scores"), "1");
}

}  // namespace
}  // namespace scorebridge::testing
