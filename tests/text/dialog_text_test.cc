#include "text/dialog_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "text/terminal_escape.h"

namespace scorebridge::text {
namespace {

// Expected texts are written with a mark for each character that dialog_text
// adds: ‹ and › for the isolate's start and end, · for a break chance.
std::string marked(std::string_view text) {
  const std::pair<std::string_view, std::string_view> marks[] = {
      {"‹", "\u2068"}, {"›", "\u2069"}, {"·", "\u200B"}};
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
  for (const std::string_view added : {"\u2068", "\u2069", "\u200B"}) {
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

// What the dialog shows of a name is what the console shows of it, and
// nothing is lost: only isolates and break chances are added.
TEST(DialogText, EscapesAsTheConsoleDoes) {
  for (const auto& [message, expected] : kCases) {
    std::string console;
    append_terminal_escaped(console, message);
    EXPECT_EQ(without_additions(dialog_text(message)), console) << message;
  }
}

}  // namespace
}  // namespace scorebridge::text
