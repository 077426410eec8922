// The model's deterministic maths against the system's libm.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/level_math.h"

namespace {

using quillet::portableExpf;
using quillet::portableLog10;
using quillet::portablePow10f;

TEST(LevelMath, Log10WithinAFewUnitsInTheLastPlace) {
  // The VU's range: 1e-12 (silence) to far above full scale.
  for (double x = 1e-13; x < 1e80; x *= 1.0137) {
    const double expected = std::log10(x);
    // The tolerance is absolute while the logarithm is within 1 of zero and relative beyond: at x
    // = 1e20 the logarithm is 20 and 8e-15 is allowed.
    EXPECT_NEAR(portableLog10(x), expected, 4e-16 * std::fmax(1.0, std::fabs(expected))) << x;
  }
  // Near x = 1 the logarithm approaches zero, where the tolerance above would hide a large
  // relative error. Here it shrinks with the result, down to a floor of 2e-17.
  for (double x = 0.5; x < 2.0; x += 0.0009765625 * 0.37) {
    EXPECT_NEAR(portableLog10(x), std::log10(x), 2e-17 + 4e-16 * std::fabs(std::log10(x))) << x;
  }
  EXPECT_EQ(portableLog10(1.0), 0.0);
  EXPECT_EQ(portableLog10(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(portableLog10(-1.0)));
  EXPECT_TRUE(std::isnan(portableLog10(std::numeric_limits<double>::quiet_NaN())));
}

TEST(LevelMath, Pow10AndExpWithinOneUnitInTheLastPlace) {
  for (float x = -0.6f; x <= 0.6f; x += 0.000173f) {  // Output: -12..+12 dB over 20
    const float expected = powf(10.0f, x);
    // The distance to the next float above is one unit in the last place at that size. 100 only
    // sets the direction, as the results stay below 4.
    EXPECT_LE(std::fabs(portablePow10f(x) - expected), std::nextafter(expected, 100.0f) - expected) << x;
  }
  for (float x = -2.0f; x <= 0.0f; x += 0.000311f) {
    const float expected = expf(x);
    EXPECT_LE(std::fabs(portableExpf(x) - expected), std::nextafter(expected, 100.0f) - expected) << x;
  }
  EXPECT_EQ(portablePow10f(0.0f), 1.0f);
  EXPECT_EQ(portableExpf(0.0f), 1.0f);
}

}  // namespace
