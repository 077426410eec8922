#include "model/level_math.h"

#include <cmath>
#include <limits>

#include "numeric/portable_math.h"

namespace quillet {
namespace {

constexpr double kLn10 = 2.302585092994045684;
constexpr double kLn2Hi = 6.93147180369123816490e-01;  // upper bits of ln 2: e * kLn2Hi is exact
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLog10OfE = 0.4342944819032518277;
constexpr double kSqrtHalf = 0.70710678118654752440;

// ln(m) for m in [sqrt(1/2), sqrt(2)): 2 atanh(s) with s = (m - 1) / (m + 1),
// |s| < 0.172, as its odd series; twelve terms take it below 1e-20.
double logNearOne(double m) {
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  double series = 1.0 / 25.0;
  for (int k = 11; k >= 0; --k) series = 1.0 / static_cast<double>(2 * k + 1) + z * series;
  return 2.0 * s * series;
}

}  // namespace

float portablePow10f(float x) {
  return static_cast<float>(portableExp(static_cast<double>(x) * kLn10));
}

float portableExpf(float x) { return static_cast<float>(portableExp(static_cast<double>(x))); }

double portableLog10(double x) {
  if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  int exponent = 0;
  double m = std::frexp(x, &exponent);  // x = m 2^exponent, m in [0.5, 1)
  if (m < kSqrtHalf) {
    m *= 2.0;
    exponent -= 1;
  }
  const double e = static_cast<double>(exponent);
  const double ln = e * kLn2Hi + (logNearOne(m) + e * kLn2Lo);
  return ln * kLog10OfE;
}

}  // namespace quillet
