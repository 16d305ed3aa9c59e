/*
 * Pins the exact text that database errors turn into, using literal tables and no database file.
 * One test feeds plain and extended SQLite codes to the function that names them. The other builds
 * one error per table row and compares both of its renderings, the readable message and the
 * structured description, with the expected strings. Cases share no state, so they can run in any
 * order, and a change of wording, spacing or quoting in either rendering fails here.
 */
#include "db/database_error.h"

#include <gtest/gtest.h>

#include <ostream>

namespace scorebridge::db {
namespace {

TEST(ResultCodeName, IsChosenByThePrimaryCode) {
  // An extended code keeps its primary code in the low eight bits and must get that code's name:
  // 2067 is 8 * 256 + 19, so it reads as 19, ConstraintViolation, and 270 is 256 + 14, so
  // CannotOpen. Codes without a name of their own give Unknown, and so do their extended forms:
  // 257 is 256 + 1, and 1 is Unknown.
  const std::pair<int, const char*> cases[] = {
      {2, "InternalMalfunction"},
      {3, "PermissionDenied"},
      {4, "OperationAborted"},
      {5, "DatabaseBusy"},
      {6, "DatabaseLocked"},
      {7, "OutOfMemory"},
      {8, "ReadOnly"},
      {9, "OperationInterrupted"},
      {10, "SystemIOFailure"},
      {11, "DatabaseCorrupt"},
      {12, "NotFound"},
      {13, "DiskFull"},
      {14, "CannotOpen"},
      {15, "FileLockingProtocolFailed"},
      {17, "SchemaChanged"},
      {18, "TooBig"},
      {19, "ConstraintViolation"},
      {20, "TypeMismatch"},
      {21, "APIMisuse"},
      {22, "NoLargeFileSupport"},
      {23, "AuthorizationForStatementDenied"},
      {25, "ParameterOutOfRange"},
      {26, "NotADatabase"},
      {0, "Unknown"},
      {1, "Unknown"},
      {16, "Unknown"},
      {24, "Unknown"},
      {27, "Unknown"},
      {100, "Unknown"},
      {101, "Unknown"},
      {2067, "ConstraintViolation"},  // SQLITE_CONSTRAINT_UNIQUE
      {266, "SystemIOFailure"},       // SQLITE_IOERR_READ
      {261, "DatabaseBusy"},          // SQLITE_BUSY_RECOVERY
      {257, "Unknown"},               // SQLITE_ERROR_MISSING_COLLSEQ
      {270, "CannotOpen"},            // SQLITE_CANTOPEN_NOTEMPDIR
  };
  // The code is streamed because several rows share a name, so the text alone would not tell which
  // row failed; the loop goes on after a mismatch.
  for (const auto& [code, name] : cases) EXPECT_EQ(result_code_name(code), name) << code;
}

struct ErrorCase {
  // Also becomes the test's name suffix, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  DatabaseError error;
  // Text from SQLite or a column name appears here as it is, with quotes, backslashes and newlines
  // unescaped.
  std::string message;
  // Here embedded strings are quoted and escaped: a newline in a column name becomes a backslash
  // and an n, which is why such expectations are raw literals.
  std::string description;
};

// By name: gtest would otherwise dump the bytes of the error, padding included.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class Renderings : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Renderings, MessageAndDescription) {
  EXPECT_EQ(GetParam().error.message(), GetParam().message);
  // A ChangedSinceCheck has no SQLite code of its own, so its description borrows 14 and its
  // quoted text equals the whole message, path and reason included.
  EXPECT_EQ(GetParam().error.description(), GetParam().description);
}

// The values probe the edges of each rendering: 4294967296 is 2^32, one more than 32 unsigned bits
// hold, and must print in full, while a Utf8Failure without a length means the text broke off
// inside a sequence, so the wording changes from invalid to incomplete.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, Renderings,
    ::testing::Values(
        ErrorCase{"MissingTable", DatabaseError(SqliteFailure{1, "no such table: scores"}),
                  "no such table: scores",
                  R"(SqliteFailure(Unknown (extended code 1), "no such table: scores"))"},
        ErrorCase{
            "CannotOpen",
            DatabaseError(SqliteFailure{14, "unable to open database file: C:\\a \"b\".db"}),
            "unable to open database file: C:\\a \"b\".db",
            R"(SqliteFailure(CannotOpen (extended code 14), "unable to open database file: C:\\a \"b\".db"))"},
        // Never SQLite's, though printed as its own failure to open.
        ErrorCase{
            "ChangedSinceCheck",
            DatabaseError(ChangedSinceCheck{"/a \"b\".db", "changed since it was picked"}),
            "unable to open database file: /a \"b\".db: changed since it was picked",
            R"(SqliteFailure(CannotOpen (extended code 14), "unable to open database file: /a \"b\".db: changed since it was picked"))"},
        ErrorCase{
            "Unique", DatabaseError(SqliteFailure{2067, "UNIQUE constraint failed: scores.x"}),
            "UNIQUE constraint failed: scores.x",
            R"(SqliteFailure(ConstraintViolation (extended code 2067), "UNIQUE constraint failed: scores.x"))"},
        ErrorCase{
            "InvalidUtf8",
            DatabaseError(FromSqlConversionFailure{0, StoredType::Text, text::Utf8Failure{3, 1}}),
            "Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes "
            "from index 3",
            "FromSqlConversionFailure(0, Text, Utf8Error(valid up to 3, bad sequence of 1 "
            "bytes))"},
        ErrorCase{"IncompleteUtf8",
                  DatabaseError(FromSqlConversionFailure{2, StoredType::Text,
                                                         text::Utf8Failure{5, std::nullopt}}),
                  "Conversion error from type Text at index: 2, incomplete utf-8 byte sequence "
                  "from index 5",
                  "FromSqlConversionFailure(2, Text, Utf8Error(valid up to 5, incomplete "
                  "sequence))"},
        ErrorCase{"OutOfRange", DatabaseError(IntegralValueOutOfRange{1, 4294967296}),
                  "Integer 4294967296 out of range at index 1",
                  "IntegralValueOutOfRange(1, 4294967296)"},
        ErrorCase{"OutOfRangeNegative", DatabaseError(IntegralValueOutOfRange{0, -1}),
                  "Integer -1 out of range at index 0", "IntegralValueOutOfRange(0, -1)"},
        ErrorCase{"ExecuteReturnedResults", DatabaseError(ExecuteReturnedResults{}),
                  "Execute returned results - did you mean to call query?",
                  "ExecuteReturnedResults"},
        ErrorCase{"QueryReturnedNoRows", DatabaseError(QueryReturnedNoRows{}),
                  "Query returned no rows", "QueryReturnedNoRows"},
        ErrorCase{"InvalidColumnType",
                  DatabaseError(InvalidColumnType{1, "score", StoredType::Real}),
                  "Invalid column type Real at index: 1, name: score",
                  R"(InvalidColumnType(1, "score", Real))"},
        ErrorCase{"InvalidColumnTypeOddName",
                  DatabaseError(InvalidColumnType{0, "a\"b\n", StoredType::Null}),
                  "Invalid column type Null at index: 0, name: a\"b\n",
                  R"(InvalidColumnType(0, "a\"b\n", Null))"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scorebridge::db
