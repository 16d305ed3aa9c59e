#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace scorebridge::text {

// Where and how a byte string stops being UTF-8.
struct Utf8Failure {
  std::size_t valid_up_to = 0;
  // Length of the bad sequence; empty when the text ends inside a sequence.
  std::optional<std::size_t> error_len;

  std::string message() const;
  bool operator==(const Utf8Failure& other) const {
    return valid_up_to == other.valid_up_to && error_len == other.error_len;
  }
};

// The first failure in `bytes`, or nothing when all of it is valid UTF-8.
std::optional<Utf8Failure> find_utf8_failure(std::string_view bytes);

// `bytes` with every maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes the code point at `pos` of valid UTF-8 `text` and moves `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

}  // namespace scorebridge::text
