// Which kernels this processor runs. Each instruction set's kernel is built
// for its instructions alone and chosen only where the processor reports
// them, so a library built for the architecture's baseline never executes an
// instruction the processor lacks.
#include "engine/stage_kernel.h"

#if defined(__arm__)
#include <sys/auxv.h>
#endif

namespace quillet {

#if defined(__aarch64__)
void runStagesNeon(const StageChain& chain, double (*frames)[kMaxChannels], int32_t frameCount);
#elif defined(__arm__)
void runStagesVfpv4(const StageChain& chain, double (*frames)[kMaxChannels], int32_t frameCount);
#elif defined(__x86_64__)
void runStagesAvx2(const StageChain& chain, double (*frames)[kMaxChannels], int32_t frameCount);
#endif

namespace {

// The instruction-set kernel, if this processor runs it; {nullptr, nullptr}
// otherwise.
StageKernel instructionSetKernel() {
#if defined(__aarch64__)
  // Advanced SIMD with double lanes is part of every ARMv8-A processor.
  return {"neon", runStagesNeon};
#elif defined(__arm__)
  // Fused multiply-add in the floating-point unit: VFPv4 (HWCAP_VFPv4).
  constexpr unsigned long kVfpv4 = 1ul << 16;
  if ((getauxval(AT_HWCAP) & kVfpv4) != 0) return {"vfpv4", runStagesVfpv4};
  return {nullptr, nullptr};
#elif defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    return {"avx2", runStagesAvx2};
  }
  return {nullptr, nullptr};
#else
  return {nullptr, nullptr};
#endif
}

}  // namespace

StageKernel chooseStageKernel() {
  const StageKernel fast = instructionSetKernel();
  return fast.run != nullptr ? fast : referenceStageKernel();
}

int32_t stageKernelsForThisProcessor(StageKernel* kernels, int32_t capacity) {
  int32_t count = 0;
  if (count < capacity) kernels[count++] = referenceStageKernel();
  const StageKernel fast = instructionSetKernel();
  if (fast.run != nullptr && count < capacity) kernels[count++] = fast;
  return count;
}

}  // namespace quillet
