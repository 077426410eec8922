// The stage step: one frame through one second-order stage in transposed
// direct form II, every multiply-add rounded once:
//
//   y  = b0 x + s1
//   s1 = s2 + (b1 x - a1 y)
//   s2 = b2 x - a2 y
//
// Written once for every lane type: a double (one channel of one stage), or a
// register holding both channels of one or two stages. A lane type provides
// multiplyAdd(a, b, c) = a * b + c, and * and +. The lane types of the fused
// kernels round the multiply-add once; those of the plain kernels, for
// processors without the instruction, round the product before the add
// (ProductRounded): the same step, the same order, other bits.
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

#include "numeric/instruction_set.h"

namespace quillet {
namespace {

// One channel of one stage.
template <class Rounding>
struct Scalar {
  double v;
};

template <class Rounding>
inline Scalar<Rounding> multiplyAdd(Scalar<Rounding> a, Scalar<Rounding> b, Scalar<Rounding> c) {
  return {Rounding::multiplyAdd(a.v, b.v, c.v)};
}
template <class Rounding>
inline Scalar<Rounding> operator*(Scalar<Rounding> a, Scalar<Rounding> b) { return {a.v * b.v}; }
template <class Rounding>
inline Scalar<Rounding> operator+(Scalar<Rounding> a, Scalar<Rounding> b) { return {a.v + b.v}; }

template <class Lane>
inline __attribute__((always_inline)) Lane stageStep(Lane b0, Lane b1, Lane b2, Lane minusA1,
                                                     Lane minusA2, Lane x, Lane& s1, Lane& s2) {
  const Lane y = multiplyAdd(b0, x, s1);
  s1 = s2 + multiplyAdd(b1, x, minusA1 * y);
  s2 = multiplyAdd(b2, x, minusA2 * y);
  return y;
}

// The stage step on one channel's values.
template <class Rounding>
inline __attribute__((always_inline)) double stageStepOf(double b0, double b1, double b2,
                                                        double minusA1, double minusA2, double x,
                                                        double& s1, double& s2) {
  using S = Scalar<Rounding>;
  S state1{s1};
  S state2{s2};
  const S y = stageStep(S{b0}, S{b1}, S{b2}, S{minusA1}, S{minusA2}, S{x}, state1, state2);
  s1 = state1.v;
  s2 = state2.v;
  return y.v;
}

// Both channels of one stage as two doubles: the two chains side by side,
// for processors where a register holds one double.
template <class Rounding>
struct DoublePairOf {
  double left, right;
  static constexpr int kStages = 1;
  static DoublePairOf load(const double* p) { return {p[0], p[1]}; }
  static DoublePairOf broadcast(double x) { return {x, x}; }
  void store(double* p) const {
    p[0] = left;
    p[1] = right;
  }
};

template <class Rounding>
inline DoublePairOf<Rounding> multiplyAdd(DoublePairOf<Rounding> a, DoublePairOf<Rounding> b,
                                          DoublePairOf<Rounding> c) {
  return {Rounding::multiplyAdd(a.left, b.left, c.left),
          Rounding::multiplyAdd(a.right, b.right, c.right)};
}
template <class Rounding>
inline DoublePairOf<Rounding> operator*(DoublePairOf<Rounding> a, DoublePairOf<Rounding> b) {
  return {a.left * b.left, a.right * b.right};
}
template <class Rounding>
inline DoublePairOf<Rounding> operator+(DoublePairOf<Rounding> a, DoublePairOf<Rounding> b) {
  return {a.left + b.left, a.right + b.right};
}

// Rounded once: the VFPv4 kernel's lanes and the cascade's exact step.
using DoublePair = DoublePairOf<RoundedOnce>;

}  // namespace
}  // namespace quillet
