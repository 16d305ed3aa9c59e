// The printed form of a Score read back: the quoted hash must give the
// original text (after replacement of bad UTF-8), the gauge the same 64-bit
// real in the shortest decimal digits, and every number its value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "game/score.h"
#include "reference_utf8.h"
#include "run/score_form.h"
#include "support/utf8_encoding.h"
#include "text/utf8.h"

namespace scorebridge::fuzz {
namespace {

constexpr std::size_t kFixedBytes = 5 * 4 + 8 + 8;

template <class T>
T take(const std::uint8_t* data, std::size_t& pos) {
  T value{};
  std::memcpy(&value, data + pos, sizeof value);
  pos += sizeof value;
  return value;
}

using scorebridge::testing::append_utf8;

// Code points that must never stand raw in a quoted text, whatever table
// the printer uses: combining marks, format characters, separators, private use.
constexpr std::uint32_t kEscapedRanges[][2] = {
    {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x2064}, {0xE000, 0xF8FF}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
};

void check_no_raw_invisibles(std::string_view inner) {
  for (std::size_t i = 0; i < inner.size();) {
    const auto lead = static_cast<unsigned char>(inner[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t j = 1; j < length; ++j) {
      cp = (cp << 6) | (static_cast<unsigned char>(inner[i + j]) & 0x3Fu);
    }
    for (const auto& range : kEscapedRanges) FUZZ_CHECK(cp < range[0] || cp > range[1]);
    i += length;
  }
}

// The text inside the double quotes of `quoted`, escapes undone.
std::string unquote(std::string_view quoted) {
  FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  std::string text;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const auto c = static_cast<unsigned char>(inner[i]);
    // Nothing that ends or breaks the quoted text stands unescaped in it.
    FUZZ_CHECK(c != '"' && c != '\'' && c >= 0x20 && c != 0x7F);
    // Nor a C1 control (U+0080 to U+009F).
    FUZZ_CHECK(
        !(c == 0xC2 && i + 1 < inner.size() && static_cast<unsigned char>(inner[i + 1]) < 0xA0));
    if (c != '\\') {
      text += static_cast<char>(c);
      continue;
    }
    FUZZ_CHECK(i + 1 < inner.size());
    const char kind = inner[++i];
    switch (kind) {
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case 'n':
        text += '\n';
        break;
      case '"':
        text += '"';
        break;
      case '\'':
        text += '\'';
        break;
      case '\\':
        text += '\\';
        break;
      case 'u': {
        FUZZ_CHECK(i + 1 < inner.size() && inner[i + 1] == '{');
        const std::size_t close = inner.find('}', i + 2);
        FUZZ_CHECK(close != std::string_view::npos);
        const std::string hex(inner.substr(i + 2, close - i - 2));
        FUZZ_CHECK(!hex.empty() && hex.size() <= 6);
        FUZZ_CHECK(hex.find_first_not_of("0123456789abcdef") == std::string::npos);
        FUZZ_CHECK(hex.size() == 1 || hex[0] != '0');
        const auto cp = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        FUZZ_CHECK(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
        append_utf8(text, cp);
        i = close;
        break;
      }
      default:
        FUZZ_CHECK(kind == 'u');  // no other escape exists
    }
  }
  // The raw parts are whole UTF-8 too.
  FUZZ_CHECK(!text::find_utf8_failure(inner));
  check_no_raw_invisibles(inner);
  return text;
}

// Decimal digits only, no sign, no leading zero unless the number is 0.
std::uint64_t read_unsigned(std::string_view text) {
  FUZZ_CHECK(!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos);
  FUZZ_CHECK(text.size() == 1 || text[0] != '0');
  return std::strtoull(std::string(text).c_str(), nullptr, 10);
}

std::int64_t read_signed(std::string_view text) {
  if (!text.empty() && text[0] == '-') {
    FUZZ_CHECK(text != "-0");
    const std::uint64_t magnitude = read_unsigned(text.substr(1));
    FUZZ_CHECK(magnitude <= 0x8000000000000000ull);
    return static_cast<std::int64_t>(0 - magnitude);
  }
  const std::uint64_t value = read_unsigned(text);
  FUZZ_CHECK(value <= 0x7FFFFFFFFFFFFFFFull);
  return static_cast<std::int64_t>(value);
}

// Reads the gauge back and checks its form: fixed point, a digit after the
// point, and no shorter decimal that reads back as the same real.
void check_real(std::string_view text, double value) {
  if (std::isinf(value)) {
    FUZZ_CHECK(text == (value < 0 ? "-inf" : "inf"));
    return;
  }
  std::string_view unsigned_part = text;
  if (!unsigned_part.empty() && unsigned_part[0] == '-') unsigned_part.remove_prefix(1);
  const std::size_t point = unsigned_part.find('.');
  FUZZ_CHECK(point != std::string_view::npos && point > 0 && point + 1 < unsigned_part.size());
  FUZZ_CHECK(unsigned_part.find_first_not_of("0123456789.") == std::string_view::npos);
  FUZZ_CHECK(unsigned_part.find('.', point + 1) == std::string_view::npos);
  FUZZ_CHECK(point == 1 || unsigned_part[0] != '0');

  const std::string copy(text);
  const double back = std::strtod(copy.c_str(), nullptr);
  FUZZ_CHECK(std::memcmp(&back, &value, sizeof value) == 0);

  std::string digits(unsigned_part.substr(0, point));
  digits += unsigned_part.substr(point + 1);
  const std::size_t first = digits.find_first_not_of('0');
  const std::size_t significant =
      first == std::string::npos ? 1 : digits.find_last_not_of('0') - first + 1;
  if (significant > 1) {
    // One significant digit fewer, correctly rounded, must read back as another real.
    char shorter[64];
    std::snprintf(shorter, sizeof shorter, "%.*e", static_cast<int>(significant) - 2, value);
    FUZZ_CHECK(std::strtod(shorter, nullptr) != value);
  }
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string_view field(std::string_view line, std::string_view name) {
  const std::string prefix = "    " + std::string(name) + ": ";
  FUZZ_CHECK(line.substr(0, prefix.size()) == prefix);
  FUZZ_CHECK(line.size() > prefix.size() && line.back() == ',');
  return line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

}  // namespace
}  // namespace scorebridge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace scorebridge::fuzz;
  std::uint8_t fixed[kFixedBytes] = {};
  std::memcpy(fixed, data, size < kFixedBytes ? size : kFixedBytes);
  std::size_t pos = 0;
  scorebridge::Score score;
  score.score = take<std::uint32_t>(fixed, pos);
  score.crit = take<std::uint32_t>(fixed, pos);
  score.near = take<std::uint32_t>(fixed, pos);
  score.miss = take<std::uint32_t>(fixed, pos);
  score.gameflags = take<std::uint32_t>(fixed, pos);
  score.gauge = take<double>(fixed, pos);
  score.timestamp = take<std::int64_t>(fixed, pos);
  if (size > kFixedBytes)
    score.hash.assign(reinterpret_cast<const char*>(data) + kFixedBytes, size - kFixedBytes);

  const std::string form = scorebridge::score_form(score).text();
  if (std::isnan(score.gauge)) return 0;  // no stored real reads as NaN
  const auto lines = lines_of(form);
  FUZZ_CHECK(lines.size() == 10);
  FUZZ_CHECK(lines[0] == "Score {");
  FUZZ_CHECK(lines[9] == "}");
  FUZZ_CHECK(unquote(field(lines[1], "hash")) == reference_decode(score.hash).lossy);
  FUZZ_CHECK(read_unsigned(field(lines[2], "score")) == score.score);
  FUZZ_CHECK(read_unsigned(field(lines[3], "crit")) == score.crit);
  FUZZ_CHECK(read_unsigned(field(lines[4], "near")) == score.near);
  FUZZ_CHECK(read_unsigned(field(lines[5], "miss")) == score.miss);
  check_real(field(lines[6], "gauge"), score.gauge);
  FUZZ_CHECK(read_unsigned(field(lines[7], "gameflags")) == score.gameflags);
  FUZZ_CHECK(read_signed(field(lines[8], "timestamp")) == score.timestamp);
  return 0;
}
