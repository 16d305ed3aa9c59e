#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "db/result.h"

struct sqlite3_stmt;

namespace scorebridge::db {

// The types that a column is read as.
template <class T>
inline constexpr bool is_column_read_type =
    std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int32_t> ||
    std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> || std::is_same_v<T, std::string>;

// The current row of a running iteration; valid until the next step. Only the
// iteration hands rows out.
class Row {
 public:
  // Reads column `index` as T. A failed read leaves the iteration usable.
  template <class T>
  Result<T> get(int index) const {
    static_assert(is_column_read_type<T>,
                  "Row::get<T> reads std::uint32_t, std::int32_t, std::int64_t, double or "
                  "std::string");
    return read<T>(index);
  }

 private:
  friend class Rows;
  friend class RowAccess;
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  template <class T>
  Result<T> read(int index) const;

  sqlite3_stmt* stmt_;
};

template <>
Result<std::uint32_t> Row::read<std::uint32_t>(int index) const;
template <>
Result<std::int32_t> Row::read<std::int32_t>(int index) const;
template <>
Result<std::int64_t> Row::read<std::int64_t>(int index) const;
template <>
Result<double> Row::read<double>(int index) const;
template <>
Result<std::string> Row::read<std::string>(int index) const;

}  // namespace scorebridge::db
