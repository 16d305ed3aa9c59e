#pragma once

#include <cstdint>
#include <string>

#include "db/result.h"

struct sqlite3_stmt;

namespace scorebridge::db {

// The current row of a running iteration; valid until the next step.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  // Reads column `index` as T: std::uint32_t, std::int32_t, std::int64_t,
  // double or std::string. A failed read leaves the iteration usable.
  template <class T>
  Result<T> get(int index) const;

 private:
  sqlite3_stmt* stmt_;
};

template <>
Result<std::uint32_t> Row::get<std::uint32_t>(int index) const;
template <>
Result<std::int32_t> Row::get<std::int32_t>(int index) const;
template <>
Result<std::int64_t> Row::get<std::int64_t>(int index) const;
template <>
Result<double> Row::get<double>(int index) const;
template <>
Result<std::string> Row::get<std::string>(int index) const;

}  // namespace scorebridge::db
