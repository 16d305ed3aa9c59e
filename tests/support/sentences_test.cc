// The kept sentences: fields filled wherever they stand, and a sentence that
// nobody keeps or a field left open stops the test rather than expecting "".

#include "support/sentences.h"

#include <gtest/gtest.h>

namespace scorebridge::testing {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// The moved folder's refusal names the old folder twice and the new one once.
TEST(Sentences, FillEveryPlaceOfAField) {
  const std::string moved = sentence("songs_folder_moved", {{"old", "<OLD>"}, {"new", "<NEW>"}});
  EXPECT_EQ(count(moved, "<OLD>"), 2u) << moved;
  EXPECT_EQ(count(moved, "<NEW>"), 1u) << moved;
  EXPECT_EQ(moved.find('{'), std::string::npos) << moved;
  const std::string unreadable = sentence("unreadable", {{"reason", "Permission denied"}});
  EXPECT_EQ(count(unreadable, "(Permission denied)"), 1u) << unreadable;
}

TEST(SentencesDeathTest, StopOnWhatNobodyKeeps) {
  EXPECT_DEATH(sentence("no_such_sentence"), "no sentence named no_such_sentence");
  EXPECT_DEATH(sentence("unreadable"), "left unfilled");
  EXPECT_DEATH(sentence("not_sqlite", {{"reason", "x"}}), "has no field");
}

}  // namespace
}  // namespace scorebridge::testing
