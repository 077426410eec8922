// The record through which the model sets all six filter sections.
#pragma once

#include <cstdint>

namespace quillet {

struct EngineSettings {
  int32_t hpPosition = 1;   // HP switch, 1..6
  int32_t lpPosition = 6;   // LP switch, 1..6 (6 = off)
  int32_t hfFrequency = 1;  // 1..6, 1 = band out
  uint8_t hfShape = 0;      // 1 = peak, 0 = shelf
  double hfGain = 0.5;      // 0..1, 0.5 flat
  int32_t hmFrequency = 1;  // 1..11, 1 = band out
  uint8_t hmHighQ = 0;
  double hmGain = 0.5;
  int32_t lmFrequency = 1;  // 1..11, 1 = band out
  uint8_t lmHighQ = 0;
  double lmGain = 0.5;
  int32_t lfFrequency = 1;  // 1..6, 1 = band out
  uint8_t lfShape = 1;      // 1 = shelf, 0 = peak
  double lfGain = 0.5;
  uint8_t eqIn = 1;         // 1 = filtered, 0 = bypass
};

// The table position a band plays for frequency switch f (2 and up; 1 is the
// band switched out) and its shape or Q bit: 2f - 3 + bit, so that each
// frequency's two settings sit side by side from position 1 on. The model's
// display reads its actual-gain rows by the same rule.
constexpr int32_t bandTablePosition(int32_t frequency, uint8_t bit) {
  return 2 * frequency + (bit ? 1 : 0) - 3;
}

}  // namespace quillet
