// The kept sentences: fields filled wherever they stand, and a sentence that
// nobody keeps or a field left open stops the test rather than expecting "".

#include "support/sentences.h"

#include <gtest/gtest.h>

namespace scorebridge::testing {
namespace {

TEST(Sentences, FillEveryPlaceOfAField) {
  const std::string moved = sentence("songs_folder_moved", {{"old", "A"}, {"new", "B"}});
  EXPECT_EQ(moved.rfind("Your old database has its songs in A and this one has them in B, ", 0), 0u)
      << moved;
  EXPECT_NE(moved.find("put the songs folder back in A or point"), std::string::npos) << moved;
  EXPECT_EQ(sentence("unreadable", {{"reason", "Permission denied"}}),
            "This file cannot be read (Permission denied); pick a file that your account can "
            "open.");
}

TEST(SentencesDeathTest, StopOnWhatNobodyKeeps) {
  EXPECT_DEATH(sentence("no_such_sentence"), "no sentence named no_such_sentence");
  EXPECT_DEATH(sentence("unreadable"), "left unfilled");
  EXPECT_DEATH(sentence("not_sqlite", {{"reason", "x"}}), "has no field");
}

}  // namespace
}  // namespace scorebridge::testing
