// The transcendental functions of the model's gain stage and meters, giving
// the same bits on every build.
//
// libm's powf, expf, exp and log10 are not correctly rounded and differ
// between builds (glibc picks FMA variants at run time on x86_64, aarch64's
// is compiled with contraction), and their results feed the output gain, the
// smoothing factor and the meter values. These go through the engine's
// portableExp and a series logarithm made only of +, -, *, / (and frexp,
// which is exact), so that all three builds agree.
#pragma once

namespace quillet {

// 10^x in single precision (e^(x ln 10) rounded once to float).
float portablePow10f(float x);

// e^x in single precision.
float portableExpf(float x);

// log10(x) in double precision; -inf for 0, NaN below 0 or for NaN, +inf for
// +inf. Within a few units in the last place.
double portableLog10(double x);

}  // namespace quillet
