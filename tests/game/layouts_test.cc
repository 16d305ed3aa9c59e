// A column's read rule as an SQL condition holds for exactly the stored
// values that the run's typed read of that rule takes, so that a check that
// filters rows by it keeps the rows the run can read.

#include "game/layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "db/connection.h"
#include "db/queries.h"
#include "support/test_db.h"

namespace scorebridge::game {
namespace {

constexpr ReadAs kRules[] = {ReadAs::Uint32, ReadAs::Int32, ReadAs::Int64, ReadAs::Real,
                             ReadAs::Text};

const char* rule_name(ReadAs read) {
  switch (read) {
    case ReadAs::Uint32:
      return "Uint32";
    case ReadAs::Int32:
      return "Int32";
    case ReadAs::Int64:
      return "Int64";
    case ReadAs::Real:
      return "Real";
    case ReadAs::Text:
      return "Text";
  }
  return "?";
}

// Whether the run's typed read of the rule takes the single value of `sql`.
bool typed_read_takes(db::Connection& connection, ReadAs read, const std::string& sql) {
  switch (read) {
    case ReadAs::Uint32:
      return db::lookup<ReadTypeOf<ReadAs::Uint32>::Type>(connection, sql).has_value();
    case ReadAs::Int32:
      return db::lookup<ReadTypeOf<ReadAs::Int32>::Type>(connection, sql).has_value();
    case ReadAs::Int64:
      return db::lookup<ReadTypeOf<ReadAs::Int64>::Type>(connection, sql).has_value();
    case ReadAs::Real:
      return db::lookup<ReadTypeOf<ReadAs::Real>::Type>(connection, sql).has_value();
    case ReadAs::Text:
      return db::lookup<ReadTypeOf<ReadAs::Text>::Type>(connection, sql).has_value();
  }
  return false;
}

// Stored values at the edges of every rule, as SQL expressions.
constexpr const char* kValues[] = {"0",
                                   "1",
                                   "-1",
                                   "2147483647",
                                   "2147483648",
                                   "-2147483648",
                                   "-2147483649",
                                   "4294967295",
                                   "4294967296",
                                   "9223372036854775807",
                                   "-9223372036854775808",
                                   "1.0",
                                   "1.5",
                                   "-0.0",
                                   "1e300",
                                   "'1'",
                                   "'text'",
                                   "''",
                                   "X'31'",
                                   "X''",
                                   "NULL",
                                   "CAST(X'C3A9' AS TEXT)"};
// A text that is no UTF-8: only the typed read can tell, and the rows it
// refuses are read by the checks through it.
constexpr const char* kNotUtf8 = "CAST(X'80' AS TEXT)";

TEST(ReadRule, ConditionHoldsForExactlyTheValuesTheTypedReadTakes) {
  testing::TempDir dir;
  const std::string path = dir.file("values.db");
  testing::TestDb(path).exec("CREATE TABLE t (x)");
  auto connection = db::Connection::open(path);
  ASSERT_TRUE(connection) << connection.error().description();

  for (const ReadAs read : kRules) {
    const ReadColumn column{"x", read};
    for (const char* value : kValues) {
      const std::string row = "(SELECT " + std::string(value) + " AS x) AS v";
      const auto holds =
          db::lookup<std::int64_t>(*connection, "SELECT " + readable(column, "v") + " FROM " + row);
      ASSERT_TRUE(holds) << holds.error().description();
      EXPECT_EQ(*holds != 0, typed_read_takes(*connection, read, "SELECT x FROM " + row))
          << rule_name(read) << " of " << value;
    }
  }
  const ReadColumn text{"x", ReadAs::Text};
  const std::string row = "(SELECT " + std::string(kNotUtf8) + " AS x) AS v";
  EXPECT_EQ(db::lookup<std::int64_t>(*connection, "SELECT " + readable(text, "v") + " FROM " + row),
            1);
  EXPECT_FALSE(typed_read_takes(*connection, ReadAs::Text, "SELECT x FROM " + row));
}

// The run's statements are built from the layouts' columns; what SQLite runs
// stays the game's own text, byte for byte.
TEST(RunStatements, AreBuiltAsTheGamesOwnTexts) {
  const std::pair<const std::string&, const char*> statements[] = {
      {old_layout::scores_query(),
       "SELECT diffid,score,crit,near,miss,gauge,gameflags,timestamp FROM scores"},
      {old_layout::chart_path_lookup(), "SELECT path FROM difficulties WHERE rowid=?"},
      {old_layout::collection_names_query(), "SELECT DISTINCT collection FROM collections"},
      {old_layout::collection_entries_query(), "SELECT mapid FROM collections WHERE collection=?"},
      {old_layout::song_path_lookup(), "SELECT path FROM maps WHERE rowid=?"},
      {new_layout::chart_hash_lookup(), "SELECT hash FROM charts WHERE path=?"},
      {new_layout::duplicate_query(),
       "SELECT score FROM scores WHERE chart_hash=? AND timestamp=?"},
      {new_layout::score_insert(),
       "INSERT INTO Scores(score,crit,near,miss,gauge,gameflags,replay,timestamp,chart_hash) "
       "VALUES(?,?,?,?,?,?,?,?,?)"},
      {new_layout::folder_lookup(), "SELECT rowid FROM folders WHERE path=?"},
      {new_layout::entry_insert(), "INSERT INTO collections(folderid,collection) VALUES(?,?)"},
  };
  for (const auto& [built, text] : statements) EXPECT_EQ(built, text);
}

}  // namespace
}  // namespace scorebridge::game
