#include "run/shortest_scientific.h"

#include <charconv>

#if SCOREBRIDGE_SHORTEST_WITH_FMT
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>
#endif

namespace scorebridge {

#if SCOREBRIDGE_SHORTEST_WITH_FMT

// {fmt} gives the same shortest digits as std::to_chars, but picks fixed or
// exponent form by the value's size ("1e+16", "0.001", "100"): its digits and
// exponent are read back and written in the one form that std::to_chars has.
std::string shortest_scientific(double value) {
  const std::string formatted = fmt::format("{}", value);
  std::string_view text(formatted);
  std::string out;
  if (!text.empty() && text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  // The value is 0.<digits> times ten to the power of `point` plus `exponent`.
  std::string digits;
  std::size_t point = std::string_view::npos;
  int exponent = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.') {
      point = digits.size();
    } else if (c == 'e') {
      std::string_view rest = text.substr(i + 1);
      const bool negative = !rest.empty() && rest.front() == '-';
      if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
      std::from_chars(rest.data(), rest.data() + rest.size(), exponent);
      if (negative) exponent = -exponent;
      break;
    }
  }
  long position = static_cast<long>(point == std::string_view::npos ? digits.size() : point);
  position += exponent;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return out + "0e+00";
  position -= static_cast<long>(first);
  digits = digits.substr(first, digits.find_last_not_of('0') + 1 - first);

  out += digits.front();
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  }
  const long scientific = position - 1;
  out += scientific < 0 ? "e-" : "e+";
  if (std::labs(scientific) < 10) out += '0';
  out += std::to_string(std::labs(scientific));
  return out;
}

#else

std::string shortest_scientific(double value) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return std::string(buffer, result.ptr);
}

#endif

}  // namespace scorebridge
