// The equaliser's parameters by host index, and the sets of them that the
// model treats alike.
#pragma once

#include <cstdint>

namespace quillet {

constexpr int kNumParameters = 21;
constexpr int kNumPrograms = 6;

enum ParameterIndex : int {
  kOutput = 0,
  kEqIn = 1,
  kHpFilter = 2,
  kLpFilter = 3,
  kHfFreq = 4,
  kHfGain = 5,
  kHfShape = 6,
  kHmFreq = 7,
  kHmGain = 8,
  kHmHighQ = 9,
  kLmFreq = 10,
  kLmGain = 11,
  kLmHighQ = 12,
  kLfFreq = 13,
  kLfGain = 14,
  kLfShape = 15,
  kDspAverage = 16,
  kDspPeak = 17,
  kPhase = 18,
  kVu = 19,
  kPower = 20,
};

// Parameters written by the model itself: bits 16, 17 and 19. They are left
// out of the sleep snapshot and of the announcement after a reset.
constexpr uint32_t kMeterMask = 0xB0000u;
// The four band gains, which show the hardware's actual gain: bits 5, 8, 11, 14.
constexpr uint32_t kBandGainMask = 0x4920u;

constexpr bool isMeter(int index) { return index >= 0 && index < 20 && ((kMeterMask >> index) & 1u) != 0; }
constexpr bool isBandGain(int index) { return index >= 0 && index < 20 && ((kBandGainMask >> index) & 1u) != 0; }

}  // namespace quillet
