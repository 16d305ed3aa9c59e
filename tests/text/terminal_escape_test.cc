#include "text/terminal_escape.h"

#include <gtest/gtest.h>

#include "support/utf8_encoding.h"

#include <string>
#include <utility>

namespace scorebridge::text {
namespace {

std::string escaped(std::string_view text) {
  std::string out;
  append_terminal_escaped(out, text);
  return out;
}

using scorebridge::testing::utf8;

// What a terminal acts on, written out here rather than taken from the code.
bool acts_on(char32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 ||
         cp == 0x2029;
}

TEST(TerminalEscape, EscapesWhatATerminalActsOnAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"songs/a/ex.ksh", "songs/a/ex.ksh"},
      // Quotes and backslashes are the quoting's business, not the terminal's.
      {R"(it's "new" C:\Songs)", R"(it's "new" C:\Songs)"},
      {"tab\tline\nreturn\r", R"(tab\tline\nreturn\r)"},
      {std::string("nul\0bell\a", 9), R"(nul\u{0}bell\u{7})"},
      {"\x1b[31mred\x1b[0m", R"(\u{1b}[31mred\u{1b}[0m)"},
      {"\x1b]0;OWNED\a", R"(\u{1b}]0;OWNED\u{7})"},
      {"\x1b]0;OWNED\x1b\\", R"(\u{1b}]0;OWNED\u{1b}\)"},
      {"del\x7f", R"(del\u{7f})"},
      {"\xC2\x9B"
       "31m",
       R"(\u{9b}31m)"},
      {"\xC2\x9D"
       "52;c;aGk=\xC2\x9C",
       R"(\u{9d}52;c;aGk=\u{9c})"},
      {"evil\u202Egnp.exe", R"(evil\u{202e}gnp.exe)"},
      {"\u202A\u202B\u202C\u202D", R"(\u{202a}\u{202b}\u{202c}\u{202d})"},
      {"\u2066a\u2067b\u2068c\u2069", R"(\u{2066}a\u{2067}b\u{2068}c\u{2069})"},
      {"\u061C\u200E\u200F", R"(\u{61c}\u{200e}\u{200f})"},
      // Whatever starts a new line or paragraph: the line and paragraph
      // separators, which a terminal or a dialog may break the line at or
      // start a right-to-left paragraph after, and the C0 and C1 ones.
      {"a\u2028b", R"(a\u{2028}b)"},
      {"songs\u2029שירים", R"(songs\u{2029}שירים)"},
      {"\u2028\u2029\u2028", R"(\u{2028}\u{2029}\u{2028})"},
      {"vt\x0b ff\x0c fs\x1c gs\x1d rs\x1e nel\u0085",
       R"(vt\u{b} ff\u{c} fs\u{1c} gs\u{1d} rs\u{1e} nel\u{85})"},
      // Their neighbours are characters like any other.
      {"\u061B\u200D\u2027\u202F\u2065\u206A", "\u061B\u200D\u2027\u202F\u2065\u206A"},
      // Bytes that are no UTF-8, a lone 0x9B (C1 CSI to an 8-bit terminal) included.
      {"a\x9B"
       "31m",
       R"(a\x{9b}31m)"},
      {"bad\xFF\xFE", R"(bad\x{ff}\x{fe})"},
      {"\xC2\xC2\x9B", R"(\x{c2}\u{9b})"},
      {"ends\xE2\x82", R"(ends\x{e2}\x{82})"},
      {"\xED\xA0\x80", R"(\x{ed}\x{a0}\x{80})"},
      // Real names, byte for byte.
      {"曲/譜面 ★.ksh", "曲/譜面 ★.ksh"},
      {"노래 모음", "노래 모음"},
      {"संगीत संग्रह", "संगीत संग्रह"},
      {"أغاني مفضلة", "أغاني مفضلة"},
      {"👩‍💻 e\u0301", "👩‍💻 e\u0301"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(escaped(text), expected) << expected;
    // Escaped once is escaped for good: a second pass changes nothing.
    EXPECT_EQ(escaped(escaped(text)), expected) << expected;
  }
}

TEST(TerminalEscape, ChangesEveryTerminalControlAndNoOtherCodePoint) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates have no valid UTF-8 form. Their bytes would be escaped one by one as malformed,
    // and the comparison with acts_on() would fail.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string text = utf8(cp);
    const std::string out = escaped(text);
    // ASSERT ends the sweep at the first mismatch instead of reporting a failure for each code
    // point.
    ASSERT_EQ(out != text, acts_on(cp)) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(is_terminal_control(cp), acts_on(cp)) << std::hex << static_cast<unsigned>(cp);
    if (out != text) {
      ASSERT_EQ(out.front(), '\\');
    }
  }
}

}  // namespace
}  // namespace scorebridge::text
