/*
 * Tests UTF-8 validation, the wording of its failures and lossy replacement. The validation cases
 * form a table that runs as one parameterized test, with each row giving the bytes and the
 * expected result; messages and replacement have direct tests.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <ostream>

namespace scorebridge::text {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  // Empty means valid input. Otherwise it holds the index of the first bad byte and the bad
  // length, which is nullopt when the input ends inside a sequence: E2 82 X gives length 2, but E2
  // 82 at the end gives none.
  std::optional<Utf8Failure> failure;
};

// By name: gtest would otherwise dump the case's bytes, padding included.
void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Validation : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validation, FindsTheFirstFailureAndItsLength) {
  EXPECT_EQ(find_utf8_failure(GetParam().bytes), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Validation,
    ::testing::Values(Utf8Case{"Empty", "", std::nullopt},
                      Utf8Case{"AllScripts", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", std::nullopt},
                      Utf8Case{"StrayByteAfterAscii", "abc\xFF", Utf8Failure{3, 1}},
                      Utf8Case{"LoneContinuation", "\x80", Utf8Failure{0, 1}},
                      Utf8Case{"Overlong", "\xC0\xAF", Utf8Failure{0, 1}},
                      Utf8Case{"Surrogate", "x\xED\xA0\x80", Utf8Failure{1, 1}},
                      Utf8Case{"AboveMaximum", "\xF4\x90\x80\x80", Utf8Failure{0, 1}},
                      Utf8Case{"BrokenThreeByte", "\xE2\x82X", Utf8Failure{0, 2}},
                      Utf8Case{"BrokenFourByte", "ab\xF0\x9F\x8EX", Utf8Failure{2, 3}},
                      Utf8Case{"EndsInsideSequence", "ab\xE2\x82", Utf8Failure{2, std::nullopt}},
                      Utf8Case{"EndsAfterLeadByte", "\xF0", Utf8Failure{0, std::nullopt}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Utf8Message, NamesLengthAndIndex) {
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((Utf8Failure{3, 1}).message(), "invalid utf-8 sequence of 1 bytes from index 3");
  EXPECT_EQ((Utf8Failure{2, std::nullopt}).message(),
            "incomplete utf-8 byte sequence from index 2");
}

TEST(Utf8Lossy, ReplacesEachBadSubsequenceOnce) {
  // E2 82 is one broken sequence and becomes a single U+FFFD (EF BF BD); FF and the unfinished C3
  // get one each, so three in all.
  EXPECT_EQ(utf8_lossy("a\xE2\x82X\xFF\xC3"), "a\xEF\xBF\xBDX\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
}  // namespace scorebridge::text
