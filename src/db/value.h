#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>

namespace scorebridge::db {

// A value to bind to a statement parameter. Text is copied by the bind.
using Value = std::variant<std::uint32_t, std::int32_t, std::int64_t, double, std::string_view>;

// Bound in order to parameters 1, 2, ...
using Values = std::initializer_list<Value>;

}  // namespace scorebridge::db
