// The sample rates the coefficient tables serve, in the order their tables are
// stored (every table array holds one table per rate, in this order). The
// engine, the table designer, the plotter and quillet all read this list.
#pragma once

#include <cstdint>
#include <string>

namespace quillet {

// Which table set serves a sample rate: an index into kServedRates.
enum RateIndex : int32_t { kRateUnsupported = -1, kRate44100 = 0, kRate48000 = 1 };

constexpr int32_t kNumServedRates = 2;
constexpr double kServedRates[kNumServedRates] = {44100.0, 48000.0};

// The table set for a sample rate within half a hertz of a served one.
constexpr RateIndex servedRateIndex(double sampleRate) {
  for (int32_t r = 0; r < kNumServedRates; ++r) {
    const double difference = sampleRate - kServedRates[r];
    if (difference < 0.5 && difference > -0.5) return static_cast<RateIndex>(r);
  }
  return kRateUnsupported;
}

static_assert(servedRateIndex(44100.0) == kRate44100 && servedRateIndex(48000.0) == kRate48000,
              "each named rate index is its rate's place in the list");

// The served rates as prose: "44100 and 48000", or "a, b and c".
inline std::string servedRatesInWords() {
  std::string text;
  for (int32_t r = 0; r < kNumServedRates; ++r) {
    if (r > 0) text += r + 1 == kNumServedRates ? " and " : ", ";
    text += std::to_string(static_cast<long>(kServedRates[r]));
  }
  return text;
}

}  // namespace quillet
