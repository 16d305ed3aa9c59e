#include "run/score_form.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "run/shortest_scientific.h"
#include "text/unicode_properties.h"
#include "text/utf8.h"

namespace scorebridge {
namespace {

void append_hex_escape(std::string& out, char32_t code_point) {
  char digits[8];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(code_point), 16);
  out += "\\u{";
  out.append(digits, result.ptr);
  out += '}';
}

void append_escaped(std::string& out, char32_t code_point, std::string_view encoded) {
  switch (code_point) {
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'"':
      out += "\\\"";
      return;
    case U'\'':
      out += "\\'";
      return;
    case U'\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (text::is_grapheme_extend(code_point) || !text::is_printable(code_point)) {
    append_hex_escape(out, code_point);
  } else {
    out += encoded;
  }
}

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

std::string quoted_text(std::string_view raw) {
  // A hash read from the database is valid UTF-8 already; anything else is
  // shown with replacement characters rather than decoded out of bounds.
  const std::string text = text::find_utf8_failure(raw) ? text::utf8_lossy(raw) : std::string(raw);
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t code_point = text::next_code_point(text, pos);
    append_escaped(out, code_point, std::string_view(text).substr(start, pos - start));
  }
  out += '"';
  return out;
}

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
  append_field(out, "hash", quoted_text(score.hash));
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
