#include "text/quoted.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>

namespace scorebridge::text {
namespace {

// A database's message as a terminal may be shown it.
TEST(Quoted, EscapesQuotesBackslashesControlCharactersAndStrayBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\Songs\\a.db", R"("C:\\Songs\\a.db")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("nul\0bell\a", 9), R"("nul\u{0}bell\u{7}")"},
      {"esc\x1b del\x7f", R"("esc\u{1b} del\u{7f}")"},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
      // C1 controls: U+009B alone opens a terminal escape sequence.
      {"a\xC2\x9B"
       "31mred",
       R"("a\u{9b}31mred")"},
      {"\xC2\x80\xC2\x85\xC2\x9F", R"("\u{80}\u{85}\u{9f}")"},
      // The neighbours of C1 are printable and stay as they are.
      {"\xC2\xA0\xC2\xA9 \xE2\x80\x9B", "\"\xC2\xA0\xC2\xA9 \xE2\x80\x9B\""},
      // Bytes that are no UTF-8 never reach the terminal raw, a lone 0x9B included.
      {"a\x9B"
       "31m",
       R"("a\x{9b}31m")"},
      {"\xC2\xC2\x9B", R"("\x{c2}\u{9b}")"},
      {"ends\xE2\x82", R"("ends\x{e2}\x{82}")"},
      {"\xFF\n", R"("\x{ff}\n")"},
      // Nor a control that turns the text around.
      {"evil\u202Etxt.exe", R"("evil\u{202e}txt.exe")"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(text::quoted(raw), expected) << expected;
}

// A score's hash as text.
struct TextCase {
  const char* what;
  std::string text;
  std::string quoted;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class QuotedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(QuotedText, EscapesWhatCannotBeShownAsIs) {
  EXPECT_EQ(quoted_text(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedText,
    ::testing::Values(
        TextCase{"hex hash", "3f786850e387550fdab836ed7e6dc881de23001b",
                 "\"3f786850e387550fdab836ed7e6dc881de23001b\""},
        TextCase{"empty", "", "\"\""},
        TextCase{"named escapes", "a\tb\rc\nd\"e'f\\g", R"("a\tb\rc\nd\"e\'f\\g")"},
        TextCase{"other controls", std::string("\0\x1b\x7f", 3), R"("\u{0}\u{1b}\u{7f}")"},
        TextCase{"C1 control", "\xc2\x85", R"("\u{85}")"},
        TextCase{"space kept, other spaces escaped",
                 "a b\xc2\xa0"
                 "c\xe3\x80\x80",
                 R"("a b\u{a0}c\u{3000}")"},
        TextCase{"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9",
                 R"("\u{2028}\u{2029}")"},
        TextCase{"format characters", "\xe2\x80\x8b\xef\xbb\xbf\xf3\xa0\x80\x81",
                 R"("\u{200b}\u{feff}\u{e0001}")"},
        TextCase{"private use", "\xee\x80\x80\xf4\x8f\xbf\xbd", R"("\u{e000}\u{10fffd}")"},
        TextCase{"unassigned", "\xcd\xb8\xf4\x8f\xbf\xbf", R"("\u{378}\u{10ffff}")"},
        TextCase{"combining marks", "e\xcc\x81\xd2\x88", R"("e\u{301}\u{488}")"},
        TextCase{"variation selector and joiner", "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d",
                 "\"\xe2\x9d\xa4\\u{fe0f}\\u{200d}\""},
        // A spacing mark that extends graphemes is escaped; one that does not is shown.
        TextCase{"spacing marks", "\xe0\xa6\xbe\xe0\xa4\x83", "\"\\u{9be}\xe0\xa4\x83\""},
        TextCase{"printable beyond ASCII", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80",
                 "\"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\""},
        TextCase{"invalid UTF-8 shown replaced", "a\xff", "\"a\xef\xbf\xbd\""}),
    [](const auto& param_info) {
      std::string name;
      for (const char c : std::string(param_info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace scorebridge::text
