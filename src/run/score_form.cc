#include "run/score_form.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "run/shortest_scientific.h"
#include "text/quoted.h"

namespace scorebridge {
namespace {

// `value` is added as any value is; what the form itself escapes, such as the
// hash's controls, leaves nothing to escape again.
template <std::size_t N>
void append_field(Message& out, const char (&name)[N], std::string_view value) {
  out += "    ";
  out += name;
  out += ": ";
  out += value;
  out += ",\n";
}

}  // namespace

std::string real_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits come in exponent form, "-d.ddde+XX"; fixed
  // form would print the exact binary value of a large real instead of them.
  const std::string scientific = shortest_scientific(value);
  std::string_view text(scientific);
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits(1, text.front());
  if (e > 1) digits += text.substr(2, e - 2);
  const bool negative_exponent = text[e + 1] == '-';
  int exponent = 0;
  const std::string_view exponent_digits = text.substr(e + 2);
  std::from_chars(exponent_digits.data(), exponent_digits.data() + exponent_digits.size(),
                  exponent);
  // How many of the digits stand before the decimal point.
  const long before_point = negative_exponent ? 1L - exponent : 1L + exponent;
  const auto digit_count = static_cast<long>(digits.size());
  if (before_point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-before_point), '0');
    out += digits;
  } else if (before_point >= digit_count) {
    out += digits;
    out.append(static_cast<std::size_t>(before_point - digit_count), '0');
    out += ".0";
  } else {
    out += std::string_view(digits).substr(0, static_cast<std::size_t>(before_point));
    out += '.';
    out += std::string_view(digits).substr(static_cast<std::size_t>(before_point));
  }
  return out;
}

Message score_form(const Score& score) {
  Message out = "Score {\n";
  append_field(out, "hash", text::quoted_text(score.hash));
  append_field(out, "score", std::to_string(score.score));
  append_field(out, "crit", std::to_string(score.crit));
  append_field(out, "near", std::to_string(score.near));
  append_field(out, "miss", std::to_string(score.miss));
  append_field(out, "gauge", real_text(score.gauge));
  append_field(out, "gameflags", std::to_string(score.gameflags));
  append_field(out, "timestamp", std::to_string(score.timestamp));
  out += "}";
  return out;
}

}  // namespace scorebridge
