#include "model/sample_loops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "numeric/instruction_set.h"

namespace quillet {
namespace {

// True when no sample of the channel carries a magnitude. The bits are OR-ed
// in fixed chunks, which the compiler turns into wide vector ORs, with one
// early exit per chunk: the sleeping model pays for little more than reading
// its input. The exponent field decides: -0.0 is silent and a NaN or an
// infinity is not; a subnormal counts as zero, as the arithmetic reads it
// under flush-to-zero.
QUILLET_ALWAYS_INLINE bool silent(const float* samples, int32_t frames) {
  constexpr uint32_t kExponent = 0x7f800000u;
  constexpr int32_t kChunk = 128;
  int32_t i = 0;
  for (; i + kChunk <= frames; i += kChunk) {
    uint32_t any = 0;
    for (int32_t k = 0; k < kChunk; ++k) {
      uint32_t b;
      std::memcpy(&b, samples + i + k, sizeof(b));
      any |= b;
    }
    if ((any & kExponent) != 0) return false;
  }
  uint32_t any = 0;
  for (; i < frames; ++i) {
    uint32_t b;
    std::memcpy(&b, samples + i, sizeof(b));
    any |= b;
  }
  return (any & kExponent) == 0;
}

// The energy the VU sees: each channel's own sum of squares in double, the
// two added at the end. The two sums run side by side, so that neither waits
// for the other's chain of additions; each keeps its order, so the result is
// that of summing one channel after the other. A non-finite sample (Power off
// or an unsupported rate pass the raw input) is left out: once in the VU's
// running average it would stay there for the rest of the session.
template <bool kLeaveOutNonFinite>
QUILLET_ALWAYS_INLINE double sumOfSquares(const float* const* channel, int usable, int32_t frames) {
  auto square = [](float sample) {
    const double x = static_cast<double>(sample);
    if constexpr (kLeaveOutNonFinite) return std::isfinite(x) ? x * x : 0.0;
    return x * x;
  };
  double first = 0.0;
  double second = 0.0;
  if (usable >= 2) {
    for (int32_t i = 0; i < frames; ++i) {
      first += square(channel[0][i]);
      second += square(channel[1][i]);
    }
  } else if (usable == 1) {
    for (int32_t i = 0; i < frames; ++i) first += square(channel[0][i]);
  }
  return first + second;
}

// The square of the largest float is below 1.2e77, so a block's sum of
// squares of finite samples is finite, and it comes out non-finite exactly
// when a sample is. The sum is therefore taken without a test per sample,
// and again with one only when it was not finite: the same bits, and on a
// floating-point unit without vector lanes half the instructions.
QUILLET_ALWAYS_INLINE double energy(const float* const* channel, int usable, int32_t frames) {
  const double sum = sumOfSquares<false>(channel, usable, frames);
  if (std::isfinite(sum)) return sum;
  return sumOfSquares<true>(channel, usable, frames);
}

// Scales every sample of the channels by `factor` and folds each result into
// `peak` by `larger(peak, sample)`.
template <class Peak, class Larger>
QUILLET_ALWAYS_INLINE Peak scaleAndFold(float* const* channel, int usable, int32_t frames,
                                        float factor, Peak peak, Larger larger) {
  for (int c = 0; c < usable; ++c) {
    float* samples = channel[c];
    for (int32_t i = 0; i < frames; ++i) {
      const float sample = samples[i] * factor;
      samples[i] = sample;
      peak = larger(peak, sample);
    }
  }
  return peak;
}

// The gain stage once both glides have arrived: one constant factor for the
// whole block. Answers the largest output magnitude, NaN passed over as the
// frame-by-frame comparison does.
QUILLET_ALWAYS_INLINE float scaleAndPeak(float* const* channel, int usable, int32_t frames,
                                         float factor) {
#if defined(__arm__)
  // A VFP unit has no vector lanes: the floating-point comparison, false for
  // a NaN, costs it half the instructions of the one on the bits below.
  return scaleAndFold(channel, usable, frames, factor, 0.0f, [](float peak, float sample) {
    const float magnitude = std::fabs(sample);
    return magnitude > peak ? magnitude : peak;
  });
#else
  // The maximum on the bit patterns (sign cleared), whose order is that of
  // the magnitudes they encode: an integer maximum is free of floating-point
  // ordering rules and so runs in vector lanes.
  const uint32_t peakBits = scaleAndFold(channel, usable, frames, factor, uint32_t{0},
                                         [](uint32_t peak, float sample) {
    constexpr uint32_t kMagnitude = 0x7fffffffu;
    constexpr uint32_t kInfinity = 0x7f800000u;
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof(bits));
    bits &= kMagnitude;
    bits &= 0u - static_cast<uint32_t>(bits <= kInfinity);  // a NaN counts as 0
    return std::max(peak, bits);
  });
  float peak;
  std::memcpy(&peak, &peakBits, sizeof(peak));
  return peak;
#endif
}

QUILLET_TWINS_WITHOUT_MULTIPLY_ADD(Silent, silent);

QUILLET_TWINS_WITHOUT_MULTIPLY_ADD(Energy, energy);

QUILLET_TWINS_WITHOUT_MULTIPLY_ADD(ScaleAndPeak, scaleAndPeak);

}  // namespace

bool channelIsSilent(const float* samples, int32_t frames, InstructionSet instructions) {
  return instructions.run<Silent>(samples, frames);
}

double squaredEnergy(const float* const* channel, int usable, int32_t frames,
                     InstructionSet instructions) {
  return instructions.run<Energy>(channel, usable, frames);
}

float applySettledFactor(float* const* channel, int usable, int32_t frames, float factor,
                         InstructionSet instructions) {
  return instructions.run<ScaleAndPeak>(channel, usable, frames, factor);
}

}  // namespace quillet
