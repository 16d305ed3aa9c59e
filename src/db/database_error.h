#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "db/stored_type.h"
#include "text/utf8.h"

namespace scorebridge::db {

// The code name of an extended result code, chosen by its primary (low 8 bit) code.
std::string_view result_code_name(int extended_code);

struct SqliteFailure {
  int extended_code = 0;
  std::string message;
};

struct FromSqlConversionFailure {
  int column = 0;
  StoredType type = StoredType::Text;
  text::Utf8Failure failure;
};

struct IntegralValueOutOfRange {
  int column = 0;
  std::int64_t value = 0;
};

struct ExecuteReturnedResults {};

struct QueryReturnedNoRows {};

struct InvalidColumnType {
  int column = 0;
  std::string name;
  StoredType type = StoredType::Null;
};

// A file that was not opened because its path no longer leads to the file
// that was looked at before, as it was then: `why` says what became of it.
// SQLite never saw it; it is printed as SQLite's own failure to open a file,
// the path and `why` after SQLite's words.
struct ChangedSinceCheck {
  std::string path;
  std::string why;
};

// The one error of every database operation: a kind and its details.
class DatabaseError {
 public:
  using Kind = std::variant<SqliteFailure, FromSqlConversionFailure, IntegralValueOutOfRange,
                            ExecuteReturnedResults, QueryReturnedNoRows, InvalidColumnType,
                            ChangedSinceCheck>;

  DatabaseError(Kind kind) : kind_(std::move(kind)) {}  // NOLINT: implicit by design

  const Kind& kind() const { return kind_; }
  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind_);
  }

  std::string_view kind_name() const;
  // One line, for use inside progress lines.
  std::string message() const;
  // The kind and its details, for "Error: " lines and fatal stops.
  std::string description() const;

 private:
  Kind kind_;
};

// The error of memory that ran out outside SQLite, in SQLite's words for its own.
DatabaseError out_of_memory();

}  // namespace scorebridge::db
