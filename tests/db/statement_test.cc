/*
 * Checks the two steps before a statement runs: prepare, which compiles the first statement of a
 * text, and bind, which hands values to its placeholders. Bound values are stored or selected back
 * and compared by type, content and length, so that a lossy conversion shows. Failures are
 * compared by their full message.
 */
#include "db/statement.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <utility>

#include "connection_fixture.h"
#include "db/queries.h"
#include "db/rows.h"

namespace scorebridge::db {
namespace {

// The stored field is the value as SQLite renders it in text, also for numbers; its size doubles
// as the expected byte length.
struct BindCase {
  const char* name;
  Value value;
  const char* stored_type;
  std::string stored;
};

// By name: gtest would otherwise dump the case's bytes, padding included.
void PrintTo(const BindCase& c, std::ostream* out) { *out << c.name; }

class Binding : public ConnectionTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(Binding, StoresTheValueUnchanged) {
  raw_.exec("CREATE TABLE b(v)");
  ASSERT_EQ(outcome(execute(connection_, "INSERT INTO b VALUES(?)", {GetParam().value})), "= 1");
  EXPECT_EQ(raw_.value("SELECT typeof(v) FROM b"), GetParam().stored_type);
  EXPECT_EQ(raw_.value("SELECT v FROM b"), GetParam().stored);
  // Cast to a blob because length() of a text counts characters and stops at the first NUL: "a\0b"
  // gives 3 here but would give 1 as text.
  EXPECT_EQ(raw_.value("SELECT length(CAST(v AS BLOB)) FROM b"),
            std::to_string(GetParam().stored.size()));
}

// The extremes catch a wrong width or sign: 4294967295 taken as signed 32-bit would be stored as
// -1. A default string_view has a null data pointer, which sqlite3_bind_text stores as NULL, so
// the last case demands an empty text instead.
INSTANTIATE_TEST_SUITE_P(
    Values, Binding,
    ::testing::Values(
        BindCase{"U32Max", std::uint32_t{4294967295u}, "integer", "4294967295"},
        BindCase{"U32Zero", std::uint32_t{0}, "integer", "0"},
        BindCase{"I32MinusOne", std::int32_t{-1}, "integer", "-1"},
        BindCase{"I32Min", std::numeric_limits<std::int32_t>::min(), "integer", "-2147483648"},
        BindCase{"I64Max", std::numeric_limits<std::int64_t>::max(), "integer",
                 "9223372036854775807"},
        BindCase{"I64Min", std::numeric_limits<std::int64_t>::min(), "integer",
                 "-9223372036854775808"},
        BindCase{"Real", 97.5, "real", "97.5"},
        BindCase{"Text", std::string_view("Songs/\xC3\xA9t\xC3\xA9/a.ksh"), "text",
                 "Songs/\xC3\xA9t\xC3\xA9/a.ksh"},
        BindCase{"TextWithNul", std::string_view("a\0b", 3), "text", std::string("a\0b", 3)},
        BindCase{"EmptyText", std::string_view(""), "text", ""},
        BindCase{"EmptyTextWithoutData", std::string_view(), "text", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ConnectionTest, BindingCopiesTheText) {
  Statement statement = prepare(connection_, "SELECT ?").value();
  {
    // Long enough to live on the heap, so that a bind that kept the pointer reads freed memory.
    std::string text = "copied when bound, not when stepped";
    ASSERT_TRUE(statement.bind({text}));
    // Changes the source before the statement is stepped, and the end of the block then destroys
    // it.
    text.assign(200, 'X');
  }
  // No values are passed, so the text bound earlier stays in place for this run.
  Rows rows = start(std::move(statement)).value();
  auto row = rows.next();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(outcome((*row)->get<std::string>(0)), "= copied when bound, not when stepped");
}

TEST_F(ConnectionTest, PrepareCompilesTheFirstStatementOnly) {
  EXPECT_TRUE(prepare(connection_, "SELECT 1; this is not SQL"));
  // For an empty text or a lone comment SQLite reports success but gives no statement; prepare
  // turns that into a failure that quotes the text.
  const std::pair<const char*, std::string> failures[] = {
      {"SELECT * FROM scores", "SqliteFailure: no such table: scores"},
      {"SELECT 1 FROM", "SqliteFailure: incomplete input"},
      {"", "SqliteFailure: no statement in: "},
      {" -- a comment ", "SqliteFailure: no statement in:  -- a comment "},
  };
  for (const auto& [sql, expected] : failures) {
    EXPECT_EQ(outcome(prepare(connection_, sql).map([](Statement&&) {})), expected) << sql;
  }
  EXPECT_EQ(outcome(execute(connection_, "")), "SqliteFailure: no statement in: ");
}

}  // namespace
}  // namespace scorebridge::db
