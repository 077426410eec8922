// A double's bit pattern and back: for comparisons that must tell 0.0 from
// -0.0, and for arithmetic on the exponent field.
#pragma once

#include <cstdint>
#include <cstring>

namespace quillet {

inline uint64_t bitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double fromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

}  // namespace quillet
