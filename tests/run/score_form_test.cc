/*
 * Pins down how a double and a whole Score turn into text. Fixed pairs of value and text go
 * through real_text, then a seeded sweep over random bit patterns checks that the text has no
 * exponent, keeps a digit after the point and parses back to the same bits. The last test compares
 * the full multi-line form of one Score, escapes included.
 */
#include "run/score_form.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <string>

namespace scorebridge {
namespace {

struct RealCase {
  double value;
  std::string text;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << std::setprecision(17) << c.value; }

class RealText : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealText, ShowsShortestFixedDecimal) {
  EXPECT_EQ(real_text(GetParam().value), GetParam().text);
}

// The value is about 4.94e-324, and its shortest digit that reads back is a 5 in the 324th decimal
// place.
const std::string kSmallestSubnormal = "0." + std::string(323, '0') + "5";
// 1.7976931348623157e308 has 309 digits before the point: these 17, then 292 zeros.
const std::string kLargest = "17976931348623157" + std::string(292, '0') + ".0";

// 9007199254740993 is 2^53 + 1, which no double holds, so the literal itself already rounds to the
// even neighbour ending in 992.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealText,
    ::testing::Values(RealCase{100.0, "100.0"}, RealCase{0.5, "0.5"}, RealCase{97.25, "97.25"},
                      RealCase{0.1, "0.1"}, RealCase{1.0 / 3.0, "0.3333333333333333"},
                      RealCase{-1.5, "-1.5"}, RealCase{123456.789, "123456.789"},
                      RealCase{9007199254740993.0, "9007199254740992.0"},
                      RealCase{1e-7, "0.0000001"}, RealCase{1e21, "1000000000000000000000.0"},
                      RealCase{1e23, "100000000000000000000000.0"},
                      RealCase{123456789012345680000.0, "123456789012345680000.0"},
                      RealCase{0.0, "0.0"}, RealCase{-0.0, "-0.0"},
                      RealCase{std::numeric_limits<double>::denorm_min(), kSmallestSubnormal},
                      RealCase{std::numeric_limits<double>::max(), kLargest},
                      RealCase{std::numeric_limits<double>::infinity(), "inf"},
                      RealCase{-std::numeric_limits<double>::infinity(), "-inf"},
                      RealCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                      RealCase{-std::numeric_limits<double>::quiet_NaN(), "NaN"}));

// Comparing bits tells -0.0 from 0.0, which == would take as equal.
std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(RealText, ReadsBackExactlyWithoutExponent) {
  std::mt19937_64 random(20261220);
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and NaN have no point in their text, so the checks below do not apply to them.
    if (!std::isfinite(value)) continue;
    const std::string text = real_text(value);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    const auto point = text.find('.');
    ASSERT_NE(point, std::string::npos) << text;
    ASSERT_LT(point + 1, text.size()) << text;
    double read_back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), read_back);
    ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(bits_of(read_back), bits) << text;
  }
}

TEST(ScoreForm, ListsFieldsInOrderAndEndsWithBareBrace) {
  Score score;
  score.hash = "ab\"c\xcc\x81";
  score.score = 4294967295u;
  score.crit = 1200;
  score.near = 0;
  score.miss = 7;
  score.gauge = 100.0;
  score.gameflags = 17;
  score.timestamp = -1600000000;
  EXPECT_EQ(score_form(score).text(),
            "Score {\n"
            "    hash: \"ab\\\"c\\u{301}\",\n"
            "    score: 4294967295,\n"
            "    crit: 1200,\n"
            "    near: 0,\n"
            "    miss: 7,\n"
            "    gauge: 100.0,\n"
            "    gameflags: 17,\n"
            "    timestamp: -1600000000,\n"
            "}");
}

}  // namespace
}  // namespace scorebridge
