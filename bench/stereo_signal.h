// The signal every timing feeds: one block of stereo noise (the two channels
// uncorrelated, about -9 dBFS RMS, the same numbers in every run) or digital
// silence, with output buffers of the same size beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

struct StereoSignal {
  StereoSignal(int32_t frames, bool silent) : in(2 * static_cast<size_t>(frames)), out(in.size()) {
    uint32_t state = 12345;
    for (float& x : in) {
      state = state * 1664525u + 1013904223u;
      x = silent ? 0.0f : static_cast<float>(static_cast<int32_t>(state) / 4294967296.0);
    }
    inputs[0] = in.data();
    inputs[1] = in.data() + frames;
    outputs[0] = out.data();
    outputs[1] = out.data() + frames;
  }
  std::vector<float> in, out;
  float* inputs[2];
  float* outputs[2];
};

}  // namespace bench
