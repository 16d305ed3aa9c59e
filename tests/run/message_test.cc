/*
 * Checks that a message keeps string literals as written, escapes text that comes from variables,
 * and reaches the console's two streams unchanged.
 */
#include "run/message.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "run/output.h"
#include "support/scripted_platform.h"

namespace scorebridge {
namespace {

TEST(Message, KeepsItsOwnWordsAndEscapesWhatIsAddedToThem) {
  const std::string path = "songs/\x1b]0;OWNED\a.ksh";
  const std::string_view view = "\xE2\x80\xAE";
  // Held as a pointer rather than passed as a literal, so its tab is escaped while a literal "\n"
  // stays a line break.
  const char* pointer = "tab\there";
  EXPECT_EQ(Message("Summary:\n").text(), "Summary:\n");
  EXPECT_EQ((Message("Lost \"") + path + "\"\n").text(),
            "Lost \"songs/\\u{1b}]0;OWNED\\u{7}.ksh\"\n");
  EXPECT_EQ((Message() + view + pointer).text(), "\\u{202e}tab\\there");
  // A message added to another is not escaped again.
  const Message part = Message("name ") + std::string("a\nb");
  EXPECT_EQ((Message("[") + part + "]\n").text(), "[name a\\nb]\n");
  Message line = "Recovered ";
  line += std::to_string(3);
  line += std::string("\x9b");
  line += part;
  line += "\n";
  EXPECT_EQ(line.text(), "Recovered 3\\x{9b}name a\\nb\n");
}

TEST(Message, ReachesEachStreamAsItIs) {
  testing::CapturedConsole console;
  // Each stream gets its own words, so text sent to the wrong one fails the comparison.
  print(console, Message("out: ") + std::string("\x1b[2J") + "\n");
  print_error(console, Message("err: ") + std::string("\x1b[2J") + "\n");
  EXPECT_EQ(console.out, "out: \\u{1b}[2J\n");
  EXPECT_EQ(console.err, "err: \\u{1b}[2J\n");
}

}  // namespace
}  // namespace scorebridge
