// Built with the {fmt} fallback (SCOREBRIDGE_SHORTEST_WITH_FMT), against a C++
// library that has std::to_chars for double: the two must give the same text
// for every double, since the portable program and the other builds print the
// same gauges.
#include "run/shortest_scientific.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace scorebridge {
namespace {

std::string standard_scientific(double value) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return std::string(buffer, result.ptr);
}

double from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint64_t to_bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Every value of `values` on which the two differ, the first few shown.
void expect_same_as_to_chars(const std::vector<double>& values) {
  std::size_t differing = 0;
  for (const double value : values) {
    const std::string expected = standard_scientific(value);
    const std::string actual = shortest_scientific(value);
    if (actual != expected && ++differing <= 10) {
      ADD_FAILURE() << "bits " << std::hex << to_bits(value) << ": std::to_chars gives " << expected
                    << ", the fallback " << actual;
    }
  }
  EXPECT_EQ(differing, 0u) << "of " << values.size() << " values";
}

TEST(ShortestScientificTest, RandomBitPatterns) {
  std::mt19937_64 random(20261221);
  std::vector<double> values;
  while (values.size() < 1000000) {
    const double value = from_bits(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  expect_same_as_to_chars(values);
}

TEST(ShortestScientificTest, EveryPowerOfTwoAndItsNeighbours) {
  std::vector<double> values;
  const double max = std::numeric_limits<double>::max();
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    const double power = std::ldexp(1.0, exponent);
    for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, max)}) {
      values.push_back(value);
      values.push_back(-value);
    }
  }
  expect_same_as_to_chars(values);
}

// A gauge as the game stores it (the nearest double to a decimal of three
// places) and as a sum of steps would make it, which is off by a bit or two.
TEST(ShortestScientificTest, GaugesFromZeroToAHundredInThousandths) {
  std::vector<double> values;
  for (int thousandths = 0; thousandths <= 100000; ++thousandths) {
    values.push_back(thousandths / 1000.0);
    values.push_back(thousandths * 0.001);
  }
  expect_same_as_to_chars(values);
}

TEST(ShortestScientificTest, Extremes) {
  using limits = std::numeric_limits<double>;
  expect_same_as_to_chars({0.0, -0.0, limits::denorm_min(), limits::min(), limits::max(),
                           -limits::max(), limits::epsilon(), 1.0, 100.0, 1e16, 1e15, 1e-5, 1e-4,
                           123456789012345680000.0, 0.1, 0.30000000000000004});
  // The forms themselves, as the printed score relies on them.
  EXPECT_EQ(shortest_scientific(-0.0), "-0e+00");
  EXPECT_EQ(shortest_scientific(100.0), "1e+02");
  EXPECT_EQ(shortest_scientific(0.001), "1e-03");
  EXPECT_EQ(shortest_scientific(limits::denorm_min()), "5e-324");
  EXPECT_EQ(shortest_scientific(97.25), "9.725e+01");
}

}  // namespace
}  // namespace scorebridge
