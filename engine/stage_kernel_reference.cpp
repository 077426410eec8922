// The reference kernel: each stage over the whole stretch in turn, one channel
// after the other, the state read and written in the stage itself; a tap
// takes a copy of the frames before its stage.
#include <cmath>

#include "engine/stage_kernel.h"

namespace quillet {
namespace {

void runStagesReference(const StageChain& chain, double (*frames)[kMaxChannels],
                        int32_t frameCount) {
  for (int32_t i = 0; i < chain.count; ++i) {
    if (chain.taps[i] != nullptr) {
      for (int32_t t = 0; t < frameCount; ++t) {
        chain.taps[i][t][0] = frames[t][0];
        chain.taps[i][t][1] = frames[t][1];
      }
    }
    Biquad& s = *chain.stages[i];
    for (int32_t c = 0; c < kMaxChannels; ++c) {
      for (int32_t t = 0; t < frameCount; ++t) {
        const double x = frames[t][c];
        const double y = std::fma(s.b0, x, s.s1[c]);
        s.s1[c] = s.s2[c] + std::fma(s.b1, x, -(s.a1 * y));
        s.s2[c] = std::fma(s.b2, x, -(s.a2 * y));
        frames[t][c] = y;
      }
    }
  }
}

}  // namespace

StageKernel referenceStageKernel() { return {"reference", runStagesReference}; }

}  // namespace quillet
