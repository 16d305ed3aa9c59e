#include "text/dialog_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "text/terminal_escape.h"
#include "text/utf8.h"

namespace scorebridge::text {
namespace {

// Expected texts are written with a mark for each character that dialog_text
// adds: ‹ and › for the isolate's start and end, | for a left-to-right mark,
// · for a break chance.
std::string marked(std::string_view text) {
  const std::pair<std::string_view, std::string_view> marks[] = {
      {"‹", "\u2068"}, {"›", "\u2069"}, {"|", "\u200E"}, {"·", "\u200B"}};
  std::string out(text);
  for (const auto& [mark, added] : marks) {
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) {
      out.replace(at, mark.size(), added);
      at += added.size();
    }
  }
  return out;
}

std::string without_additions(std::string text) {
  for (const std::string_view added : {"\u2068", "\u2069", "\u200E", "\u200B"}) {
    for (std::size_t at = text.find(added); at != std::string::npos; at = text.find(added, at)) {
      text.erase(at, added.size());
    }
  }
  return text;
}

const std::string kRun200(200, 'a');

const std::pair<std::string, std::string> kCases[] = {
    // Our own sentences, and names of ASCII alone, are shown as they are but
    // for break chances after path separators.
    {"This file is empty; pick the game's new database.",
     "This file is empty; pick the game's new database."},
    {"This file cannot be read (Permission denied); pick a file that your account can open.",
     "This file cannot be read (Permission denied); pick a file that your account can open."},
    {"There is no file at /home/p/old.db; pick an existing file.",
     "There is no file at /·home/·p/·old.db; pick an existing file."},
    // The override that would show the rest of the sentence backwards.
    {"There is no file at /home/p/a\u202Ebd.db; pick an existing file.",
     R"(There is no file at /·home/·p/·a\u{202e}bd.db; pick an existing file.)"},
    {"There is no file at /tmp/\u2067x\u2069\u200F\u061C.db; pick an existing file.",
     R"(There is no file at /·tmp/·\u{2067}x\u{2069}\u{200f}·\u{61c}.db; pick an existing file.)"},
    // ESC, which a dialog shows as a box, and a line break inside a name.
    {"There is no file at /tmp/\x1b[2Jx\n.db; pick an existing file.",
     R"(There is no file at /·tmp/·\u{1b}[2Jx\n.db; pick an existing file.)"},
    // A paragraph separator before right-to-left letters would start a
    // paragraph that lays out right to left up to the sentence's end; a line
    // separator would let a name add a line of its own. Both are escaped, and
    // the name is isolated as any other.
    {"There is no file at /tmp/a\u2029שירים.db; pick an existing file.",
     R"(There is no file at ‹/·tmp/·a\u{2029}שירים.db›; pick an existing file.)"},
    {"There is no file at /tmp/x\u2028This file is safe. Press OK to carry it over.db; pick an "
     "existing file.",
     R"(There is no file at /·tmp/·x\u{2028}This file is safe. Press OK to carry it over.db; )"
     "pick an existing file."},
    {"There is no file at /tmp/a\u0085b\x1c\x1d\x1e\x0b\x0c.db; pick",
     R"(There is no file at /·tmp/·a\u{85}b\u{1c}\u{1d}·\u{1e}\u{b}\u{c}.db; pick)"},
    // Bytes that are no UTF-8: an invalid pair and a sequence cut short.
    {"There is no file at /tmp/\xff\xfe b\xe2\x82.db; pick an existing file.",
     R"(There is no file at /·tmp/·\x{ff}\x{fe} b\x{e2}\x{82}.db; pick an existing file.)"},
    // 200 letters with no break chance: one every 20, none before the
    // sentence's semicolon.
    {"There is no file at /tmp/" + kRun200 + "; pick an existing file.",
     "There is no file at /·tmp/·" +
         [] {
           std::string run;
           for (int i = 0; i < 10; ++i) run += (i ? "·" : "") + std::string(20, 'a');
           return run;
         }() +
         "; pick an existing file."},
    // Right-to-left letters: the name is isolated, the sentence's punctuation
    // and words stay outside.
    {"There is no file at /home/p/שירים/old.db; pick an existing file.",
     "There is no file at ‹/·home/·p/·שירים/·old.db›; pick an existing file."},
    // Words of ASCII alone stay outside: they lay out the same either way.
    {"There is no file at /songs/שיר חדש 2; pick an existing file.",
     "There is no file at ‹/·songs/·שיר חדש› 2; pick an existing file."},
    {"There is no file at \"מוזיקה\" (נגן).db, pick",
     "There is no file at \"‹מוזיקה\" (נגן).db›, pick"},
    // Two names in one sentence, Windows paths: each isolated on its own.
    {"Your old database has its songs in C:\\Games\\שירים and this one has them in "
     "D:\\موسيقى, and this tool finds a song by where it lies",
     "Your old database has its songs in ‹C:\\·Games\\·שירים› and this one has them in "
     "‹D:\\·موسيقى›, and this tool finds a song by where it lies"},
    // A break chance never splits a character: a combining accent, a flag
    // (two regional indicators), an emoji with its modifier, a Hangul syllable
    // made of jamo, a joined emoji.
    {std::string(19, 'a') + "e\u0301xyz", "‹" + std::string(19, 'a') + "e\u0301·xyz›"},
    {std::string(19, 'a') + "\U0001F1EB\U0001F1F7x",
     "‹" + std::string(19, 'a') + "\U0001F1EB\U0001F1F7·x›"},
    {std::string(19, 'a') + "\U0001F44D\U0001F3FDx",
     "‹" + std::string(19, 'a') + "\U0001F44D\U0001F3FD·x›"},
    {std::string(19, 'a') + "\u1100\u1161\u11A8x",
     "‹" + std::string(19, 'a') + "\u1100\u1161\u11A8·x›"},
    {std::string(19, 'a') + "\U0001F469\u200D\U0001F4BBx",
     "‹" + std::string(19, 'a') + "\U0001F469\u200D\U0001F4BB·x›"},
};

TEST(DialogText, ShowsHostileNamesSafely) {
  for (const auto& [message, expected] : kCases) {
    EXPECT_EQ(dialog_text(message), marked(expected)) << message;
  }
}

// Marks instead of isolates, in the same places.
TEST(DialogText, MarksNamesWhereIsolatesAreNotShown) {
  const std::string message =
      "Your old database has its songs in C:\\Games\\שירים and this one has them in "
      "D:\\موسيقى, and this tool";
  EXPECT_EQ(dialog_text(message, NameIsolation::LeftToRightMarks),
            marked("Your old database has its songs in |C:\\·Games\\·שירים| and this one has "
                   "them in |D:\\·موسيقى|, and this tool"));
}

// What the dialog shows of a name is what the console shows of it, and
// nothing is lost: only isolates and break chances are added.
TEST(DialogText, EscapesAsTheConsoleDoes) {
  for (const auto& [message, expected] : kCases) {
    std::string console;
    append_terminal_escaped(console, message);
    EXPECT_EQ(without_additions(dialog_text(message)), console) << message;
    EXPECT_EQ(without_additions(dialog_text(message, NameIsolation::LeftToRightMarks)), console)
        << message;
  }
}

std::string times(std::size_t count, std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// The start and the end that dialog_name keeps of a long name, in characters
// as the dialog shows them (the ellipsis is one of them).
constexpr std::size_t kHead = (kLongestName - 1 + 1) / 2;
constexpr std::size_t kTail = kLongestName - 1 - kHead;

const std::pair<std::string, std::string> kNameCases[] = {
    // Names that fit are kept whole, controls and bytes that are no UTF-8
    // included (dialog_text escapes them).
    {"", ""},
    {"/home/player/.local/share/game/songs", "/home/player/.local/share/game/songs"},
    {std::string(kLongestName, 'W'), std::string(kLongestName, 'W')},
    {times(kLongestName, "曲"), times(kLongestName, "曲")},
    {"a\x1b\u2029\xff", "a\x1b\u2029\xff"},
    // One character more, and thousands more: the start and the end.
    {std::string(kLongestName + 1, 'W'), std::string(kHead, 'W') + "…" + std::string(kTail, 'W')},
    {std::string(kHead, 's') + std::string(5000, 'm') + std::string(kTail, 'e'),
     std::string(kHead, 's') + "…" + std::string(kTail, 'e')},
    {times(kHead, "曲") + times(5000, "譜") + times(kTail, "面"),
     times(kHead, "曲") + "…" + times(kTail, "面")},
    // Break chances of their own (spaces, separators) change nothing.
    {"/" + times(1000, "Song Pack/"),
     "/" + times(kHead / 10, "Song Pack/").substr(0, kHead - 1) + "…" +
         times(kTail / 10 + 1, "Song Pack/").substr(10 - kTail % 10)},
    // A control counts as its escape, which is never split: \u{1b} is six
    // characters; bytes that are no UTF-8 as \x{ff}, each on its own.
    {std::string(kLongestName - 5, 'a') + "\x1b",
     std::string(kHead, 'a') + "…" + std::string(kTail - 6, 'a') + "\x1b"},
    {std::string(kHead - 3, 'a') + "\x1b" + std::string(500, 'b'),
     std::string(kHead - 3, 'a') + "…" + std::string(kTail, 'b')},
    {std::string(500, 'a') + "\xff\xfe" + std::string(kTail - 11, 'b'),
     std::string(kHead, 'a') + "…" + "\xfe" + std::string(kTail - 11, 'b')},
    // The cut never splits a character: a combining accent, a flag, an
    // emoji with its modifier, a joined emoji.
    {std::string(kHead - 1, 'a') + "e\u0301" + std::string(500, 'b'),
     std::string(kHead - 1, 'a') + "…" + std::string(kTail, 'b')},
    {std::string(500, 'a') + "e\u0301" + std::string(kTail - 1, 'b'),
     std::string(kHead, 'a') + "…" + std::string(kTail - 1, 'b')},
    {std::string(kHead - 1, 'a') + "\U0001F1EB\U0001F1F7" + std::string(500, 'b'),
     std::string(kHead - 1, 'a') + "…" + std::string(kTail, 'b')},
    {std::string(500, 'a') + "\U0001F1EB\U0001F1F7" + std::string(kTail - 1, 'b'),
     std::string(kHead, 'a') + "…" + std::string(kTail - 1, 'b')},
    {std::string(500, 'a') + "\U0001F44D\U0001F3FD" + std::string(kTail - 1, 'b'),
     std::string(kHead, 'a') + "…" + std::string(kTail - 1, 'b')},
    {std::string(kHead - 2, 'a') + "\U0001F469\u200D\U0001F4BB" + std::string(500, 'b'),
     std::string(kHead - 2, 'a') + "…" + std::string(kTail, 'b')},
};

TEST(DialogName, KeepsTheStartAndTheEndOfALongName) {
  for (const auto& [name, expected] : kNameCases) {
    EXPECT_EQ(dialog_name(name), expected) << name.substr(0, 200);
  }
}

// However long the name and whatever it holds, the dialog shows at most
// kLongestName characters of it, and a name made short stays as it is.
TEST(DialogName, ShowsNoMoreThanTheLongestName) {
  const std::string pieces[] = {"W",       "曲",         "\x1b", "\u2029", "\xff",
                                "e\u0301", "\U0001F1EB", "/",    " "};
  for (const std::string& piece : pieces) {
    for (const std::size_t count :
         {kLongestName - 1, kLongestName, kLongestName + 1, std::size_t{5000}}) {
      const std::string shortened = dialog_name(times(count, piece));
      std::string shown;
      append_terminal_escaped(shown, shortened);
      std::size_t length = 0;
      for (std::size_t pos = 0; pos < shown.size(); ++length) next_code_point(shown, pos);
      EXPECT_LE(length, kLongestName) << piece << " " << count;
      EXPECT_EQ(dialog_name(shortened), shortened) << piece << " " << count;
    }
  }
}

}  // namespace
}  // namespace scorebridge::text
