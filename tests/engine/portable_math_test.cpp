#include "numeric/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quillet {
namespace {

// Distance in units in the last place between two finite doubles of one sign.
int64_t ulpDistance(double a, double b) {
  int64_t ia, ib;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  return ia > ib ? ia - ib : ib - ia;
}

TEST(PortableMath, AcosStaysWithinOneUlpOfTheSystemAcrossItsDomain) {
  const int32_t steps = 200000;
  for (int32_t i = 0; i <= steps; ++i) {
    const double x = -1.0 + 2.0 * i / steps;
    ASSERT_LE(ulpDistance(portableAcos(x), std::acos(x)), 1) << "x = " << x;
  }
  // Near the ends the reduction through sqrt((1 - |x|) / 2) does the work.
  for (double d = 1e-17; d < 0.6; d *= 1.37) {
    ASSERT_LE(ulpDistance(portableAcos(1.0 - d), std::acos(1.0 - d)), 1) << d;
    ASSERT_LE(ulpDistance(portableAcos(-1.0 + d), std::acos(-1.0 + d)), 1) << d;
  }
}

TEST(PortableMath, AcosEndsAndOutsideTheDomain) {
  EXPECT_EQ(portableAcos(1.0), 0.0);
  EXPECT_EQ(portableAcos(-1.0), 3.141592653589793);
  EXPECT_EQ(portableAcos(0.0), 1.5707963267948966);
  EXPECT_TRUE(std::isnan(portableAcos(1.0000000000000002)));
  EXPECT_TRUE(std::isnan(portableAcos(NAN)));
}

TEST(PortableMath, ExpStaysWithinOneUlpOfTheSystem) {
  for (double x = -745.0; x < 709.7; x += 0.0137) {
    if (std::exp(x) < 2.2250738585072014e-308) continue;  // subnormal results
    ASSERT_LE(ulpDistance(portableExp(x), std::exp(x)), 1) << "x = " << x;
  }
  for (double x = -1.0; x <= 1.0; x += 1.0 / 65536) {
    ASSERT_LE(ulpDistance(portableExp(x), std::exp(x)), 1) << "x = " << x;
  }
}

TEST(PortableMath, ExpSpecialValues) {
  EXPECT_EQ(portableExp(0.0), 1.0);
  EXPECT_EQ(portableExp(1e-30), 1.0);
  EXPECT_EQ(portableExp(800.0), INFINITY);
  EXPECT_EQ(portableExp(-800.0), 0.0);
  EXPECT_TRUE(std::isnan(portableExp(NAN)));
}

TEST(PortableMath, GlideFactorsOfBothRates) {
  EXPECT_EQ(portableExp(-16.0 / (0.02 * 44100.0)), 0.982022960467876);
  EXPECT_EQ(portableExp(-16.0 / (0.02 * 48000.0)), 0.9834714538216175);
}

// The system's acos and exp differ in the last bit between builds for about
// one argument in a few thousand (armhf against x86_64 and aarch64); these must
// not. The digest is the same value on every build.
TEST(PortableMath, SameBitsOnEveryBuild) {
  constexpr uint64_t kExpected = 0x708ab6330cf57e37;
  uint64_t hash = 0xcbf29ce484222325ULL;
  auto add = [&hash](double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    hash = (hash ^ bits) * 0x100000001b3ULL;
  };
  const int32_t steps = 300000;
  for (int32_t i = 0; i <= steps; ++i) {
    const double x = -1.0 + 2.0 * i / steps + 1e-9 * (i % 7);
    add(portableAcos(x > 1.0 ? 1.0 : x));
    add(portableExp(-3.7 * x));
  }
  char text[2][24];
  std::snprintf(text[0], sizeof text[0], "0x%016llx", static_cast<unsigned long long>(hash));
  std::snprintf(text[1], sizeof text[1], "0x%016llx", static_cast<unsigned long long>(kExpected));
  EXPECT_STREQ(text[0], text[1]) << "computed digest " << text[0];
}

}  // namespace
}  // namespace quillet
