// The reference kernel: each stage over the whole stretch in turn, one channel
// after the other, the state read and written in the stage itself.
#include <cmath>

#include "engine/stage_kernel.h"

namespace quillet {
namespace {

void runStagesReference(Biquad* stages, int32_t count, double (*frames)[kMaxChannels],
                        int32_t frameCount) {
  for (int32_t i = 0; i < count; ++i) {
    Biquad& s = stages[i];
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
