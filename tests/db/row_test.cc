/*
 * Checks how a column value turns into a C++ type, or into which error, for each pairing of
 * storage type and requested type listed in the table of cases. Every case stores one SQL literal
 * through raw_, selects it back through prepare, start and next, and reads it with the requested
 * type. The result, value or failure, is compared as one string, so the wording of the messages,
 * with the column's index and name, is part of what is checked.
 */
#include "db/row.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

#include "connection_fixture.h"
#include "db/rows.h"

namespace scorebridge::db {
namespace {

// Stands in for the template argument of Row::get, which a test parameter cannot carry;
// TypedRead::read turns it back into a type.
enum class Read { U32, I32, I64, Real, Text };

// Columns without declared types, so that every value keeps the storage type of its literal.
constexpr const char* kColumns[] = {"path", "score", "c2", "c3", "c4", "c5", "c6", "timestamp"};

// The column is an index into kColumns and also the index read from the row, because the table is
// created with its columns in that same order. The literal is pasted into the SQL instead of being
// bound, so SQLite's parser alone picks the storage type.
struct ReadCase {
  const char* name;
  int column;
  const char* literal;
  Read read;
  std::string expected;
};

// By name: gtest would otherwise dump the case's bytes, padding included.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class TypedRead : public ConnectionTest, public ::testing::WithParamInterface<ReadCase> {
 protected:
  static std::string read(const Row& row, Read kind, int column) {
    switch (kind) {
      // Integers are range-checked, not wrapped: 4294967295 is read, while 4294967296 and -1 fail
      // with the stored number in the message.
      case Read::U32:
        return outcome(row.get<std::uint32_t>(column));
      case Read::I32:
        return outcome(row.get<std::int32_t>(column));
      case Read::I64:
        return outcome(row.get<std::int64_t>(column));
      // The one kind here that accepts two storage types. An Integer is converted and may lose
      // precision: 9007199254740993 is 2^53 + 1, which no double holds, so it is read as
      // 9007199254740992.
      case Read::Real:
        return outcome(row.get<double>(column));
      // Text keeps its full byte length, so a NUL inside survives, and it must be valid UTF-8.
      case Read::Text:
        return outcome(row.get<std::string>(column));
    }
    // Reached only for a value outside the enum; no case expects this string, so the test would
    // fail.
    return "?";
  }
};

TEST_P(TypedRead, ConvertsOrFails) {
  const ReadCase& c = GetParam();
  raw_.exec("CREATE TABLE t(path, score, c2, c3, c4, c5, c6, timestamp)");
  // The columns not named here stay NULL, so a read that hit a wrong column would normally show up
  // as a Null type error.
  raw_.exec("INSERT INTO t(" + std::string(kColumns[c.column]) + ") VALUES(" + c.literal + ")");

  Statement statement = prepare(connection_, "SELECT * FROM t").value();
  Rows rows = start(std::move(statement)).value();
  auto row = rows.next();
  // Two layers are checked: the outer one is false when the step failed, the inner one when there
  // was no row.
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(read(**row, c.read, c.column), c.expected);
}

const std::string kType = "InvalidColumnType: Invalid column type ";
const std::string kRange = "IntegralValueOutOfRange: Integer ";
// The index is fixed at 0 in this prefix, so it only fits cases that read column 0.
const std::string kUtf8 = "FromSqlConversionFailure: Conversion error from type Text at index: 0, ";

// No read coerces between text, blob and numbers: '5' is not an integer, and even the whole real
// 1.0 is refused by the integer reads. In the UTF-8 cases the reported index is where the bad
// sequence starts: 61 62 63 FF breaks at byte 3, and 61 62 E2 82 at byte 2, where a three-byte
// sequence lacks its last byte. The expected "= a\0b" is given the length 5, since a plain literal
// would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Conversions, TypedRead,
    ::testing::Values(
        ReadCase{"U32Zero", 1, "0", Read::U32, "= 0"},
        ReadCase{"U32Max", 1, "4294967295", Read::U32, "= 4294967295"},
        ReadCase{"U32AboveMax", 1, "4294967296", Read::U32,
                 kRange + "4294967296 out of range at index 1"},
        ReadCase{"U32Negative", 1, "-1", Read::U32, kRange + "-1 out of range at index 1"},
        ReadCase{"U32FromReal", 1, "97.5", Read::U32, kType + "Real at index: 1, name: score"},
        ReadCase{"U32FromDigits", 1, "'5'", Read::U32, kType + "Text at index: 1, name: score"},
        ReadCase{"U32FromBlob", 1, "x'05'", Read::U32, kType + "Blob at index: 1, name: score"},
        ReadCase{"U32FromNull", 1, "NULL", Read::U32, kType + "Null at index: 1, name: score"},

        ReadCase{"I32Max", 0, "2147483647", Read::I32, "= 2147483647"},
        ReadCase{"I32Min", 0, "-2147483648", Read::I32, "= -2147483648"},
        ReadCase{"I32AboveMax", 0, "2147483648", Read::I32,
                 kRange + "2147483648 out of range at index 0"},
        ReadCase{"I32BelowMin", 0, "-2147483649", Read::I32,
                 kRange + "-2147483649 out of range at index 0"},
        ReadCase{"I32FromReal", 0, "1.0", Read::I32, kType + "Real at index: 0, name: path"},
        ReadCase{"I32FromText", 0, "'1'", Read::I32, kType + "Text at index: 0, name: path"},
        ReadCase{"I32FromBlob", 0, "x''", Read::I32, kType + "Blob at index: 0, name: path"},
        ReadCase{"I32FromNull", 0, "NULL", Read::I32, kType + "Null at index: 0, name: path"},

        ReadCase{"I64Max", 7, "9223372036854775807", Read::I64, "= 9223372036854775807"},
        ReadCase{"I64Min", 7, "-9223372036854775808", Read::I64, "= -9223372036854775808"},
        ReadCase{"I64FromWholeReal", 7, "1.0", Read::I64,
                 kType + "Real at index: 7, name: timestamp"},
        ReadCase{"I64FromText", 7, "'1'", Read::I64, kType + "Text at index: 7, name: timestamp"},
        ReadCase{"I64FromBlob", 7, "x'01'", Read::I64, kType + "Blob at index: 7, name: timestamp"},
        ReadCase{"I64FromNull", 7, "NULL", Read::I64, kType + "Null at index: 7, name: timestamp"},

        ReadCase{"RealFromInteger", 5, "5", Read::Real, "= 5"},
        ReadCase{"RealFromIntegerRoundsToNearest", 5, "9007199254740993", Read::Real,
                 "= 9007199254740992"},
        ReadCase{"Real", 5, "97.5", Read::Real, "= 97.5"},
        ReadCase{"RealFromText", 5, "'97.5'", Read::Real, kType + "Text at index: 5, name: c5"},
        ReadCase{"RealFromBlob", 5, "x'00'", Read::Real, kType + "Blob at index: 5, name: c5"},
        ReadCase{"RealFromNull", 5, "NULL", Read::Real, kType + "Null at index: 5, name: c5"},

        ReadCase{"Text", 0, "'Songs/\xC3\xA9t\xC3\xA9'", Read::Text, "= Songs/\xC3\xA9t\xC3\xA9"},
        ReadCase{"EmptyText", 0, "''", Read::Text, "= "},
        ReadCase{"TextWithNul", 0, "CAST(x'610062' AS TEXT)", Read::Text, std::string("= a\0b", 5)},
        ReadCase{"TextFromInteger", 0, "5", Read::Text, kType + "Integer at index: 0, name: path"},
        ReadCase{"TextFromReal", 0, "97.5", Read::Text, kType + "Real at index: 0, name: path"},
        ReadCase{"TextStoredAsBlob", 0, "CAST('abc' AS BLOB)", Read::Text,
                 kType + "Blob at index: 0, name: path"},
        ReadCase{"TextFromEmptyBlob", 0, "x''", Read::Text, kType + "Blob at index: 0, name: path"},
        ReadCase{"TextFromNull", 0, "NULL", Read::Text, kType + "Null at index: 0, name: path"},
        ReadCase{"TextInvalidUtf8", 0, "CAST(x'616263FF' AS TEXT)", Read::Text,
                 kUtf8 + "invalid utf-8 sequence of 1 bytes from index 3"},
        ReadCase{"TextEndsInsideSequence", 0, "CAST(x'6162E282' AS TEXT)", Read::Text,
                 kUtf8 + "incomplete utf-8 byte sequence from index 2"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::db
