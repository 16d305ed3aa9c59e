/*
 * Turns a database error into text at three levels of detail: a bare kind name, a one-line
 * message, and a description that joins the kind name to its details. Each is a std::visit over
 * the same variant, with one lambda for each kind and no catch-all, so a kind added to the variant
 * does not compile until all three handle it. ChangedSinceCheck is first rewritten as an
 * SqliteFailure, so its message and description share one wording. Nothing here changes the error,
 * and no call depends on an earlier one.
 */
#include "db/database_error.h"

#include <sqlite3.h>

#include "db/overloaded.h"
#include "text/quoted.h"

namespace scorebridge::db {
namespace {

// Copied into a string because a string_view cannot be joined to a std::string with +.
std::string name_of(StoredType type) { return std::string(stored_type_name(type)); }

// A file not opened for a reason of ours reads as one that SQLite could not open.
SqliteFailure as_cannot_open(const ChangedSinceCheck& e) {
  return SqliteFailure{SQLITE_CANTOPEN, "unable to open database file: " + e.path + ": " + e.why};
}

std::string describe(const SqliteFailure& e) {
  // The name comes from the low byte alone, so the whole code is printed beside it: 2067 gives
  // "ConstraintViolation (extended code 2067)", which still tells a unique constraint from the
  // others.
  return "(" + std::string(result_code_name(e.extended_code)) + " (extended code " +
         std::to_string(e.extended_code) + "), " + text::quoted(e.message) + ")";
}

std::string describe_utf8(const text::Utf8Failure& failure) {
  std::string text = "Utf8Error(valid up to " + std::to_string(failure.valid_up_to) + ", ";
  // With no error_len the text ended in the middle of a character, so there is no bad sequence
  // whose length could be given.
  if (failure.error_len) {
    text += "bad sequence of " + std::to_string(*failure.error_len) + " bytes)";
  } else {
    text += "incomplete sequence)";
  }
  return text;
}

}  // namespace

std::string_view result_code_name(int extended_code) {
  // The mask drops the extended part: 1032 (0x408) becomes 8, "ReadOnly". Primary codes without a
  // case, such as 1, SQLite's generic error, end as "Unknown".
  switch (extended_code & 0xFF) {
    case 2:
      return "InternalMalfunction";
    case 3:
      return "PermissionDenied";
    case 4:
      return "OperationAborted";
    case 5:
      return "DatabaseBusy";
    case 6:
      return "DatabaseLocked";
    case 7:
      return "OutOfMemory";
    case 8:
      return "ReadOnly";
    case 9:
      return "OperationInterrupted";
    case 10:
      return "SystemIOFailure";
    case 11:
      return "DatabaseCorrupt";
    case 12:
      return "NotFound";
    case 13:
      return "DiskFull";
    case 14:
      return "CannotOpen";
    case 15:
      return "FileLockingProtocolFailed";
    case 17:
      return "SchemaChanged";
    case 18:
      return "TooBig";
    case 19:
      return "ConstraintViolation";
    case 20:
      return "TypeMismatch";
    case 21:
      return "APIMisuse";
    case 22:
      return "NoLargeFileSupport";
    case 23:
      return "AuthorizationForStatementDenied";
    case 25:
      return "ParameterOutOfRange";
    case 26:
      return "NotADatabase";
    default:
      return "Unknown";
  }
}

std::string_view DatabaseError::kind_name() const {
  // ChangedSinceCheck answers with the name of SqliteFailure, so callers that must tell the two
  // apart have to look at kind() or as(). The names are literals, so the returned view outlives
  // the error.
  return std::visit(Overloaded{
                        [](const SqliteFailure&) { return "SqliteFailure"; },
                        [](const FromSqlConversionFailure&) { return "FromSqlConversionFailure"; },
                        [](const IntegralValueOutOfRange&) { return "IntegralValueOutOfRange"; },
                        [](const ExecuteReturnedResults&) { return "ExecuteReturnedResults"; },
                        [](const QueryReturnedNoRows&) { return "QueryReturnedNoRows"; },
                        [](const InvalidColumnType&) { return "InvalidColumnType"; },
                        [](const ChangedSinceCheck&) { return "SqliteFailure"; },
                    },
                    kind_);
}

std::string DatabaseError::message() const {
  return std::visit(
      Overloaded{
          [](const SqliteFailure& e) { return e.message; },
          [](const FromSqlConversionFailure& e) {
            return "Conversion error from type " + name_of(e.type) +
                   " at index: " + std::to_string(e.column) + ", " + e.failure.message();
          },
          [](const IntegralValueOutOfRange& e) {
            return "Integer " + std::to_string(e.value) + " out of range at index " +
                   std::to_string(e.column);
          },
          [](const ExecuteReturnedResults&) {
            // Wrapped in std::string because std::visit needs the same return type from every
            // lambda, and the others build strings.
            return std::string("Execute returned results - did you mean to call query?");
          },
          [](const QueryReturnedNoRows&) { return std::string("Query returned no rows"); },
          [](const InvalidColumnType& e) {
            return "Invalid column type " + name_of(e.type) +
                   " at index: " + std::to_string(e.column) + ", name: " + e.name;
          },
          [](const ChangedSinceCheck& e) { return as_cannot_open(e).message; },
      },
      kind_);
}

std::string DatabaseError::description() const {
  // The two kinds without fields give empty details, so their description is the kind name alone,
  // without parentheses.
  const std::string details =
      std::visit(Overloaded{
                     [](const SqliteFailure& e) { return describe(e); },
                     [](const FromSqlConversionFailure& e) {
                       return "(" + std::to_string(e.column) + ", " + name_of(e.type) + ", " +
                              describe_utf8(e.failure) + ")";
                     },
                     [](const IntegralValueOutOfRange& e) {
                       // Column first, then value, the reverse of the order in message(): value
                       // 300 at column 2 gives "(2, 300)".
                       return "(" + std::to_string(e.column) + ", " + std::to_string(e.value) + ")";
                     },
                     [](const ExecuteReturnedResults&) { return std::string(); },
                     [](const QueryReturnedNoRows&) { return std::string(); },
                     [](const InvalidColumnType& e) {
                       return "(" + std::to_string(e.column) + ", " + text::quoted(e.name) + ", " +
                              name_of(e.type) + ")";
                     },
                     [](const ChangedSinceCheck& e) { return describe(as_cannot_open(e)); },
                 },
                 kind_);
  return std::string(kind_name()) + details;
}

DatabaseError out_of_memory() {
  // SQLITE_NOMEM is 7, so the description names it "OutOfMemory".
  return DatabaseError(SqliteFailure{SQLITE_NOMEM, "out of memory"});
}

}  // namespace scorebridge::db
