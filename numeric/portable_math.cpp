#include "numeric/portable_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/double_bits.h"

// The approximations below use the minimax coefficients and argument
// reductions of Sun's fdlibm (Copyright (C) 1993 by Sun Microsystems, Inc.
// Permission to use, copy, modify, and distribute this software is freely
// granted, provided that this notice is preserved.)

namespace quillet {
namespace {

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kPiOver2Hi = 1.57079632679489655800e+00;
constexpr double kPiOver2Lo = 6.12323399573676603587e-17;

// asin(s)/s - 1 ~ z·R(z) with z = s², as a rational function on [0, 0.25].
double asinRatio(double z) {
  constexpr double pS0 = 1.66666666666666657415e-01;
  constexpr double pS1 = -3.25565818622400915405e-01;
  constexpr double pS2 = 2.01212532134862925881e-01;
  constexpr double pS3 = -4.00555345006794114027e-02;
  constexpr double pS4 = 7.91534994289814532176e-04;
  constexpr double pS5 = 3.47933107596021167570e-05;
  constexpr double qS1 = -2.40339491173441421878e+00;
  constexpr double qS2 = 2.02094576023350569471e+00;
  constexpr double qS3 = -6.88283971605453293030e-01;
  constexpr double qS4 = 7.70381505559019352791e-02;
  const double p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
  const double q = 1.0 + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
  return p / q;
}

}  // namespace

double portableAcos(double x) {
  const uint64_t bits = bitsOf(x);
  const bool negative = (bits >> 63) != 0;
  const uint64_t magnitude = bits & 0x7fffffffffffffffULL;
  const uint64_t one = 0x3ff0000000000000ULL;
  const uint64_t half = 0x3fe0000000000000ULL;

  if (magnitude >= one) {
    if (magnitude == one) return negative ? kPi : 0.0;
    return std::numeric_limits<double>::quiet_NaN();  // |x| > 1 or NaN
  }
  if (magnitude < half) {
    if (magnitude <= 0x3c60000000000000ULL) return kPiOver2Hi;  // |x| <= 2^-57
    const double r = asinRatio(x * x);
    return kPiOver2Hi - (x - (kPiOver2Lo - x * r));
  }
  if (negative) {  // acos(x) = pi - 2 asin(sqrt((1 + x) / 2))
    const double z = (1.0 + x) * 0.5;
    const double s = std::sqrt(z);
    const double w = asinRatio(z) * s - kPiOver2Lo;
    return kPi - 2.0 * (s + w);
  }
  // acos(x) = 2 asin(sqrt((1 - x) / 2)), with sqrt split into a short head and
  // a correction so that doubling it loses nothing.
  const double z = (1.0 - x) * 0.5;
  const double s = std::sqrt(z);
  const double head = fromBits(bitsOf(s) & 0xffffffff00000000ULL);
  const double correction = (z - head * head) / (s + head);
  const double w = asinRatio(z) * s + correction;
  return 2.0 * (head + w);
}

double portableExp(double x) {
  constexpr double kLn2Hi = 6.93147180369123816490e-01;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  constexpr double kInvLn2 = 1.44269504088896338700e+00;
  constexpr double P1 = 1.66666666666666019037e-01;
  constexpr double P2 = -2.77777777770155933842e-03;
  constexpr double P3 = 6.61375632143793436117e-05;
  constexpr double P4 = -1.65339022054652515390e-06;
  constexpr double P5 = 4.13813679705723846039e-08;
  constexpr double kOverflow = 7.09782712893383973096e+02;
  constexpr double kUnderflow = -7.45133219101941108420e+02;

  if (x != x) return x;
  if (x > kOverflow) return std::numeric_limits<double>::infinity();
  if (x < kUnderflow) return 0.0;

  const uint64_t magnitude = bitsOf(x) & 0x7fffffffffffffffULL;
  if (magnitude < 0x3e30000000000000ULL) return 1.0 + x;  // |x| < 2^-28

  // x = k·ln2 + r with |r| <= ln2/2, r carried as hi - lo.
  int k = 0;
  double hi = x;
  double lo = 0.0;
  if (magnitude > 0x3fd62e4200000000ULL) {  // |x| > ln2/2
    if (magnitude < 0x3ff0a2b200000000ULL) {  // |x| < 1.5·ln2
      k = x < 0.0 ? -1 : 1;
    } else {
      const double t = kInvLn2 * x + (x < 0.0 ? -0.5 : 0.5);
      k = static_cast<int>(t);  // truncation towards zero
    }
    hi = x - k * kLn2Hi;  // exact: kLn2Hi has trailing zero bits
    lo = k * kLn2Lo;
  }
  const double r = hi - lo;
  const double rr = r * r;
  const double c = r - rr * (P1 + rr * (P2 + rr * (P3 + rr * (P4 + rr * P5))));
  const double y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
  if (k == 0) return y;

  // y · 2^k, in two steps where 2^k alone would leave the range of normals.
  if (k >= -1021) {
    if (k == 1024) return y * 2.0 * fromBits(static_cast<uint64_t>(0x3ff + 1023) << 52);
    return y * fromBits(static_cast<uint64_t>(0x3ff + k) << 52);
  }
  return y * fromBits(static_cast<uint64_t>(0x3ff + k + 1000) << 52) *
         fromBits(static_cast<uint64_t>(0x3ff - 1000) << 52);
}

}  // namespace quillet
