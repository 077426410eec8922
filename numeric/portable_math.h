// exp and acos that give the same bits on every build.
//
// The system's libm does not: glibc picks FMA-specialised variants at run time
// on x86_64, aarch64's libm is compiled with contraction, and none of them is
// correctly rounded in every case. The engine's glide factor and its gain-axis
// taper feed straight into the filter coefficients, so a last-bit difference
// would change the output samples between builds. These versions use only
// +, -, *, / and sqrt, each correctly rounded by IEEE 754, under
// -ffp-contract=off; their error is below one unit in the last place.
#pragma once

namespace quillet {

// acos(x) in radians for x in [-1, 1]; NaN outside.
double portableAcos(double x);

// e^x; overflows to +inf above about 709.78 and underflows to 0 below -745.13.
double portableExp(double x);

}  // namespace quillet
