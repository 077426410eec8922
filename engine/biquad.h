// One second-order filter stage in transposed direct form II.
#pragma once

#include <cstdint>

namespace quillet {

// Channels that carry their own filter state.
constexpr int32_t kMaxChannels = 2;

// One frame: a sample of each channel, as the engine works on them in double.
using Frame = double[kMaxChannels];

struct Biquad {
  // H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); the defaults pass
  // the signal unchanged.
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  // The two delay registers, one pair per channel.
  double s1[kMaxChannels] = {0.0, 0.0};
  double s2[kMaxChannels] = {0.0, 0.0};
};

}  // namespace quillet
