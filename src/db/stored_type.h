#pragma once

#include <string_view>

namespace scorebridge::db {

// The storage type of a value as the database holds it.
enum class StoredType { Null, Integer, Real, Text, Blob };

constexpr std::string_view stored_type_name(StoredType type) {
  switch (type) {
    case StoredType::Null:
      return "Null";
    case StoredType::Integer:
      return "Integer";
    case StoredType::Real:
      return "Real";
    case StoredType::Text:
      return "Text";
    case StoredType::Blob:
      return "Blob";
  }
  return "Null";
}

}  // namespace scorebridge::db
