/*
 * Reads one column of a statement's current row, strictly: the stored type is checked before the
 * value is fetched, so SQLite does not convert a value of another type, and a mismatch becomes an
 * error naming the column. The one widening allowed is a stored integer read as a double. Integers
 * are fetched as 64 bits and then held to the target's range, and text must be valid UTF-8.
 */
#include "db/row.h"

#include <sqlite3.h>

#include <limits>
#include <string_view>

#include "text/utf8.h"

namespace scorebridge::db {
namespace {

// Called before the value is fetched, as SQLite leaves the reported type undefined once a fetch
// has converted the value.
StoredType stored_type(sqlite3_stmt* stmt, int index) {
  switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
      return StoredType::Integer;
    case SQLITE_FLOAT:
      return StoredType::Real;
    case SQLITE_TEXT:
      return StoredType::Text;
    case SQLITE_BLOB:
      return StoredType::Blob;
    default:
      return StoredType::Null;
  }
}

DatabaseError invalid_type(sqlite3_stmt* stmt, int index, StoredType type) {
  const char* name = sqlite3_column_name(stmt, index);
  return DatabaseError(InvalidColumnType{index, name ? name : "", type});
}

template <class T>
Result<T> read_bounded_integer(sqlite3_stmt* stmt, int index) {
  const StoredType type = stored_type(stmt, index);
  if (type != StoredType::Integer) return tl::make_unexpected(invalid_type(stmt, index, type));
  const std::int64_t value = sqlite3_column_int64(stmt, index);
  // Read as std::uint32_t, 4294967296 and -1 fail here instead of wrapping to 0 and 4294967295.
  // For std::int64_t no value can lie outside the bounds.
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return tl::make_unexpected(DatabaseError(IntegralValueOutOfRange{index, value}));
  }
  return static_cast<T>(value);
}

}  // namespace

template <>
Result<std::uint32_t> Row::read<std::uint32_t>(int index) const {
  return read_bounded_integer<std::uint32_t>(stmt_, index);
}

template <>
Result<std::int32_t> Row::read<std::int32_t>(int index) const {
  return read_bounded_integer<std::int32_t>(stmt_, index);
}

template <>
Result<std::int64_t> Row::read<std::int64_t>(int index) const {
  return read_bounded_integer<std::int64_t>(stmt_, index);
}

template <>
Result<double> Row::read<double>(int index) const {
  switch (const StoredType type = stored_type(stmt_, index)) {
    case StoredType::Integer:
      return static_cast<double>(sqlite3_column_int64(stmt_, index));
    case StoredType::Real:
      return sqlite3_column_double(stmt_, index);
    default:
      return tl::make_unexpected(invalid_type(stmt_, index, type));
  }
}

template <>
Result<std::string> Row::read<std::string>(int index) const {
  const StoredType type = stored_type(stmt_, index);
  if (type != StoredType::Text) return tl::make_unexpected(invalid_type(stmt_, index, type));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // Asked after sqlite3_column_text, so that it counts the bytes of the UTF-8 form. Taking the
  // size from here keeps text with an embedded NUL whole.
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
  const std::string_view bytes(text ? text : "", text ? size : 0);
  if (auto failure = text::find_utf8_failure(bytes)) {
    return tl::make_unexpected(DatabaseError(FromSqlConversionFailure{index, type, *failure}));
  }
  return std::string(bytes);
}

}  // namespace scorebridge::db
