// The armhf kernel for VFPv4 units with 32 double registers (every Cortex-A7,
// A15 and A17, which carry NEON and so the upper sixteen). Two stages of both
// channels (ten coefficients, eight states, four outputs) and the products in
// flight fit in them, so a group of two stages runs over the stretch at once:
// the frames pass between the two in registers, which halves the loads and
// stores of the 16-register kernel, the larger part of its cost beside the
// arithmetic. The arithmetic is the same stage step, scalar double vfma.f64;
// NEON itself is not used.
#if defined(__arm__)
#include "engine/stage_group.h"
#include "engine/stage_kernel.h"

namespace quillet {

void runStagesVfpv4D32(const StageChain& chain, Frame* frames, int32_t frameCount) {
  runStageChain<DoublePair, 2, true>(chain, frames, frameCount);
}

}  // namespace quillet
#endif
