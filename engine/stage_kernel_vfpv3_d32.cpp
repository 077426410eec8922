// The plain kernel for armhf units without a fused multiply-add but with 32
// double registers (Cortex-A8, and the Cortex-A9 that carry NEON): each
// product rounded before its add, as in the baseline plain kernel, with two
// stages kept in registers at once as the VFPv4 kernel for 32 registers does.
// VFPv3's vmla.f64 rounds that way in one instruction. NEON itself is not used.
#if defined(__arm__)
#include "engine/stage_group.h"
#include "engine/stage_kernel.h"

namespace quillet {

void runStagesVfpv3D32(const StageChain& chain, Frame* frames, int32_t frameCount) {
  runStageChain<DoublePairOf<ProductRounded>, 2, true>(chain, frames, frameCount);
}

}  // namespace quillet
#endif
