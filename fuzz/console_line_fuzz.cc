// Any bytes as the value of a console line, written through print: what
// reaches the console is whole UTF-8 with no control a terminal would act on
// but the line's own break; each character of the value stands as it is
// unless a terminal acts on it, and then as its escape; bytes that are no
// UTF-8 stand as \x{..}; and the line's own words are untouched. Escaping the
// result again changes nothing, and a quoted text of the description is as
// safe.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "check.h"
#include "db/database_error.h"
#include "platform/console.h"
#include "reference_utf8.h"
#include "run/message.h"
#include "run/output.h"
#include "text/quoted.h"

namespace scorebridge::fuzz {
namespace {

class CapturedConsole : public platform::Console {
 public:
  std::string out;
  platform::IoResult write_out(std::string_view text) override {
    out += text;
    return {};
  }
  void write_err(std::string_view) override {}
  platform::IoResult read_line(std::string&) override { return {}; }
  bool window_is_own() override { return false; }
};

// What a terminal acts on, listed apart from the product's own list: the
// controls, the line and paragraph separators, and the bidi marks.
bool acts_on(std::uint32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// The length of the valid sequence at `pos` by the reference decoder, or 0.
std::size_t valid_length(std::string_view bytes, std::size_t pos) {
  const int total = announced_length(static_cast<unsigned char>(bytes[pos]));
  if (total == 0 || pos + static_cast<std::size_t>(total) > bytes.size()) return 0;
  const std::string_view sequence = bytes.substr(pos, static_cast<std::size_t>(total));
  return reference_decode(sequence).failure ? 0 : sequence.size();
}

std::uint32_t code_point(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  std::uint32_t cp = lead & (0x7Fu >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
  }
  return cp;
}

std::string escape_of(std::uint32_t cp) {
  if (cp == '\n') return "\\n";
  if (cp == '\r') return "\\r";
  if (cp == '\t') return "\\t";
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
  return buf;
}

// Walks the value and what the console shows of it side by side.
void check_shown(std::string_view value, std::string_view shown) {
  std::size_t at = 0;
  const auto expect = [&](std::string_view text) {
    FUZZ_CHECK(shown.substr(at, text.size()) == text);
    at += text.size();
  };
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t length = valid_length(value, pos);
    if (length == 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\x{%x}", static_cast<unsigned char>(value[pos]));
      expect(buf);
      ++pos;
      continue;
    }
    const std::string_view sequence = value.substr(pos, length);
    const std::uint32_t cp = code_point(sequence);
    expect(acts_on(cp) ? std::string_view(escape_of(cp)) : sequence);
    pos += length;
  }
  FUZZ_CHECK(at == shown.size());
}

// Whole UTF-8, and no code point that a terminal acts on.
void check_inert(std::string_view text) {
  FUZZ_CHECK(!reference_decode(text).failure);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = valid_length(text, pos);
    FUZZ_CHECK(length > 0);
    FUZZ_CHECK(!acts_on(code_point(text.substr(pos, length))));
    pos += length;
  }
}

}  // namespace
}  // namespace scorebridge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace scorebridge;
  using namespace scorebridge::fuzz;
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kBefore = "Lost score for chart \"";
  constexpr std::string_view kAfter = "\" not found in new db.\n";

  CapturedConsole console;
  print(console, Message("Lost score for chart \"") + value + "\" not found in new db.\n");
  const std::string_view out = console.out;
  FUZZ_CHECK(out.size() >= kBefore.size() + kAfter.size());
  FUZZ_CHECK(out.substr(0, kBefore.size()) == kBefore);
  FUZZ_CHECK(out.substr(out.size() - kAfter.size()) == kAfter);
  const std::string_view shown =
      out.substr(kBefore.size(), out.size() - kBefore.size() - kAfter.size());
  check_inert(out.substr(0, out.size() - 1));
  check_shown(value, shown);
  FUZZ_CHECK((Message() + shown).text() == shown);

  check_inert(text::quoted(value));
  return 0;
}
