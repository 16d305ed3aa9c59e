/*
 * Escapes text in two layers: the outer loop cuts the input into valid UTF-8 and bad sequences,
 * and the valid stretches are then decoded one code point at a time. Output is only appended, so
 * callers can build a longer string around it. A backslash passes through unchanged, which is why
 * quoted escapes it separately.
 */
#include "text/terminal_escape.h"

#include <cstdio>
#include <optional>

#include "text/unicode_properties.h"
#include "text/utf8.h"

namespace scorebridge::text {
namespace {

void append_code(std::string& out, const char* format, unsigned code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, code);
  out += buf;
}

void append_escaped_control(std::string& out, char32_t code_point) {
  switch (code_point) {
    case U'\n':
      out += "\\n";
      break;
    case U'\r':
      out += "\\r";
      break;
    case U'\t':
      out += "\\t";
      break;
    default:
      append_code(out, "\\u{%x}", static_cast<unsigned>(code_point));
  }
}

void append_valid(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t code_point = next_code_point(text, pos);
    if (is_terminal_control(code_point)) {
      append_escaped_control(out, code_point);
    } else {
      out.append(text, start, pos - start);
    }
  }
}

}  // namespace

bool is_terminal_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x061C ||
         code_point == 0x200E || code_point == 0x200F ||
         (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069) || starts_new_line(code_point);
}

void append_terminal_escaped(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::optional<Utf8Failure> failure = find_utf8_failure(text);
    const std::size_t valid = failure ? failure->valid_up_to : text.size();
    // next_code_point requires valid UTF-8, so only the part before the failure goes there.
    append_valid(out, text.substr(0, valid));
    if (!failure) break;
    // Bytes that are no UTF-8 can be control codes to a terminal that reads them one by one.
    const std::size_t bad = failure->error_len.value_or(text.size() - valid);
    for (const char c : text.substr(valid, bad)) {
      // Without the cast, a signed char 0xE2 would widen to ffffffe2.
      append_code(out, "\\x{%x}", static_cast<unsigned char>(c));
    }
    text.remove_prefix(valid + bad);
  }
}

}  // namespace scorebridge::text
