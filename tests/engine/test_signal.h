// Deterministic test input: the same bits on every build.
#pragma once

#include <cstdint>

namespace quillet::test {

// Uniform noise in [-amplitude, amplitude) from a 32-bit linear congruential
// generator; only integer arithmetic and one exact scaling.
class Noise {
 public:
  explicit Noise(uint32_t seed = 12345u) : state_(seed) {}
  double next(double amplitude = 0.5) {
    state_ = state_ * 1664525u + 1013904223u;
    const double unit = static_cast<double>(static_cast<int32_t>(state_)) / 2147483648.0;
    return unit * amplitude;
  }
  float nextFloat(double amplitude = 0.5) { return static_cast<float>(next(amplitude)); }

 private:
  uint32_t state_;
};

}  // namespace quillet::test
