// The armhf kernel for VFPv4: scalar double registers with a fused
// multiply-add instruction (vfma.f64). The 16 double registers hold one stage
// with both channels (five coefficients, four states, two outputs), so each
// stage runs over the stretch on its own, the two channels' chains side by
// side. The first stage of a section stores the frames it reads to the
// section's tap: the copy then costs two stores a frame rather than a pass of
// its own through memory.
#if defined(__arm__)
#include "engine/stage_group.h"
#include "engine/stage_kernel.h"

namespace quillet {

void runStagesVfpv4(const StageChain& chain, Frame* frames, int32_t frameCount) {
  runStageChain<DoublePair, 1, true>(chain, frames, frameCount);
}

}  // namespace quillet
#endif
