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

static_assert(kPower + 1 == kNumParameters, "one index per parameter");

// Bit i set for each parameter i listed.
template <int... kIndices>
constexpr uint32_t parameterMask() {
  static_assert(((kIndices >= 0 && kIndices < 32) && ...), "a mask holds indices 0 to 31");
  return ((1u << kIndices) | ...);
}

// Parameters written by the model itself (their records say so too: the
// parameter set takes it from here). They are left out of the sleep snapshot
// and of the announcement after a reset.
constexpr uint32_t kMeterMask = parameterMask<kDspAverage, kDspPeak, kVu>();
// The four band gains, which show the hardware's actual gain.
constexpr uint32_t kBandGainMask = parameterMask<kHfGain, kHmGain, kLmGain, kLfGain>();

constexpr bool isMeter(int index) {
  return index >= 0 && index < kNumParameters && ((kMeterMask >> index) & 1u) != 0;
}
constexpr bool isBandGain(int index) {
  return index >= 0 && index < kNumParameters && ((kBandGainMask >> index) & 1u) != 0;
}

}  // namespace quillet
