// The stage step: one frame through one second-order stage in transposed
// direct form II, every multiply-add rounded once:
//
//   y  = b0 x + s1
//   s1 = s2 + (b1 x - a1 y)
//   s2 = b2 x - a2 y
//
// Written once for every lane type: a double (one channel of one stage), or a
// register holding both channels of one or two stages. A lane type provides
// multiplyAdd(a, b, c) = a * b + c rounded once, and * and +.
//
// The feedback coefficients come negated: (-a1) * y is exactly -(a1 * y), so
// multiplyAdd(b1, x, (-a1) * y) is b1 x - a1 y without a negation in the
// step. Callers that keep them negated in registers pay for it once.
//
// Everything here has internal linkage, a copy in each file that uses it: a
// kernel file compiled for an instruction set must not lend its copy of an
// inline function to baseline code, as the linker would keep one copy for all.
#pragma once

#include <cmath>

namespace quillet {
namespace {

inline double multiplyAdd(double a, double b, double c) { return std::fma(a, b, c); }

template <class Lane>
inline __attribute__((always_inline)) Lane stageStep(Lane b0, Lane b1, Lane b2, Lane minusA1,
                                                     Lane minusA2, Lane x, Lane& s1, Lane& s2) {
  const Lane y = multiplyAdd(b0, x, s1);
  s1 = s2 + multiplyAdd(b1, x, minusA1 * y);
  s2 = multiplyAdd(b2, x, minusA2 * y);
  return y;
}

// Both channels of one stage as two doubles: the two chains side by side,
// for processors where a register holds one double.
struct DoublePair {
  double left, right;
  static constexpr int kStages = 1;
  static DoublePair load(const double* p) { return {p[0], p[1]}; }
  static DoublePair broadcast(double x) { return {x, x}; }
  void store(double* p) const {
    p[0] = left;
    p[1] = right;
  }
};

inline DoublePair multiplyAdd(DoublePair a, DoublePair b, DoublePair c) {
  return {std::fma(a.left, b.left, c.left), std::fma(a.right, b.right, c.right)};
}
inline DoublePair operator*(DoublePair a, DoublePair b) { return {a.left * b.left, a.right * b.right}; }
inline DoublePair operator+(DoublePair a, DoublePair b) { return {a.left + b.left, a.right + b.right}; }

}  // namespace
}  // namespace quillet
