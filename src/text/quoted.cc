#include "text/quoted.h"

#include <charconv>
#include <cstdint>

#include "text/terminal_escape.h"
#include "text/unicode_properties.h"
#include "text/utf8.h"

namespace scorebridge::text {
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
  if (is_grapheme_extend(code_point) || !is_printable(code_point)) {
    append_hex_escape(out, code_point);
  } else {
    out += encoded;
  }
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Quotes and backslashes are ASCII, so the parts between them split no
  // UTF-8 sequence; each part is escaped as a terminal needs it.
  for (std::size_t end; (end = text.find_first_of("\"\\")) != std::string_view::npos;) {
    append_terminal_escaped(out, text.substr(0, end));
    out += '\\';
    out += text[end];
    text.remove_prefix(end + 1);
  }
  append_terminal_escaped(out, text);
  out += '"';
  return out;
}

std::string quoted_text(std::string_view raw) {
  // A hash read from the database is valid UTF-8 already; anything else is
  // shown with replacement characters rather than decoded out of bounds.
  const std::string text = find_utf8_failure(raw) ? utf8_lossy(raw) : std::string(raw);
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t code_point = next_code_point(text, pos);
    append_escaped(out, code_point, std::string_view(text).substr(start, pos - start));
  }
  out += '"';
  return out;
}

}  // namespace scorebridge::text
