// Which kernels this processor runs. Each instruction set's kernel is built
// for its instructions alone and chosen only where the processor reports
// them, so a library built for the architecture's baseline never executes an
// instruction the processor lacks.
#include "engine/stage_kernel.h"

#include <cstdlib>
#include <cstring>

#if defined(__arm__)
#include <sys/auxv.h>
#elif defined(__x86_64__)
#include <cpuid.h>
#endif

namespace quillet {

#if defined(__aarch64__)
void runStagesNeon(const StageChain& chain, Frame* frames, int32_t frameCount);
#elif defined(__arm__)
void runStagesVfpv4(const StageChain& chain, Frame* frames, int32_t frameCount);
#elif defined(__x86_64__)
void runStagesAvx2(const StageChain& chain, Frame* frames, int32_t frameCount);
void runStagesAvx512(const StageChain& chain, Frame* frames, int32_t frameCount);
#endif

namespace {

#if defined(__x86_64__)
// XCR0: the state the operating system saves on a context switch.
unsigned long long savedRegisterState() {
  unsigned low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<unsigned long long>(high) << 32) | low;
}

// CPUID leaf 7's EBX (extended features), 0 where the leaf is missing.
unsigned extendedFeatures() {
  if (__get_cpuid_max(0, nullptr) < 7) return 0;
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(7, 0, a, b, c, d);
  return b;
}

// AVX2 and FMA, and an operating system that saves the 256-bit registers.
bool hasAvx2AndFma() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool fma = (c & (1u << 12)) != 0;
  const bool osxsave = (c & (1u << 27)) != 0;
  const bool avx = (c & (1u << 28)) != 0;
  if (!fma || !osxsave || !avx) return false;
  if ((savedRegisterState() & 0x6u) != 0x6u) return false;  // SSE and AVX state
  return (extendedFeatures() & (1u << 5)) != 0;              // AVX2
}

// AVX-512 Foundation besides AVX2 and FMA, and an operating system that saves
// the mask registers and all 32 512-bit registers.
bool hasAvx512() {
  if (!hasAvx2AndFma()) return false;
  constexpr unsigned long long kAvx512State = 0xe6;  // SSE, AVX, opmask, ZMM_Hi256, Hi16_ZMM
  if ((savedRegisterState() & kAvx512State) != kAvx512State) return false;
  return (extendedFeatures() & (1u << 16)) != 0;  // AVX512F
}
#endif

// The instruction-set kernels this processor runs, the fastest first: fills
// `kernels` (room for kMaxInstructionSetKernels) and returns how many.
constexpr int32_t kMaxInstructionSetKernels = 2;
int32_t instructionSetKernels(StageKernel* kernels) {
  int32_t count = 0;
#if defined(__aarch64__)
  // Advanced SIMD with double lanes is part of every ARMv8-A processor.
  kernels[count++] = {"neon", runStagesNeon, InstructionSet::withFusedMultiplyAdd()};
#elif defined(__arm__)
  // Fused multiply-add in the floating-point unit: VFPv4 (HWCAP_VFPv4).
  constexpr unsigned long kVfpv4 = 1ul << 16;
  if ((getauxval(AT_HWCAP) & kVfpv4) != 0) kernels[count++] = {"vfpv4", runStagesVfpv4, InstructionSet::withFusedMultiplyAdd()};
#elif defined(__x86_64__)
  if (hasAvx512()) kernels[count++] = {"avx512", runStagesAvx512, InstructionSet::withFusedMultiplyAdd()};
  if (hasAvx2AndFma()) kernels[count++] = {"avx2", runStagesAvx2, InstructionSet::withFusedMultiplyAdd()};
#endif
  return count;
}

// QUILLET_STAGE_KERNEL=<name>: the instruction-set kernel of that name where
// the processor runs it, to measure or check one kernel on a processor that
// runs a faster one. Read when an engine is created, never while it runs.
const char* askedKernelName() { return std::getenv("QUILLET_STAGE_KERNEL"); }

// QUILLET_EXACT_FMA=1: the exact fused multiply-add without the instruction.
// Read when an engine is created, never while it runs.
bool exactFusedMultiplyAddAsked() {
  const char* value = std::getenv("QUILLET_EXACT_FMA");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

StageKernel chooseStageKernel() {
  StageKernel fast[kMaxInstructionSetKernels];
  const int32_t count = instructionSetKernels(fast);
  const char* asked = askedKernelName();
  if (asked != nullptr) {
    for (int32_t k = 0; k < count; ++k) {
      if (std::strcmp(fast[k].name, asked) == 0) return fast[k];
    }
  }
  if (count > 0) return fast[0];
  return exactFusedMultiplyAddAsked() ? referenceStageKernel() : plainStageKernel();
}

int32_t stageKernelsForThisProcessor(StageKernel* kernels, int32_t capacity) {
  int32_t count = 0;
  for (const StageKernel kernel : {referenceStageKernel(), plainReferenceStageKernel(), plainStageKernel()}) {
    if (count < capacity) kernels[count++] = kernel;
  }
  StageKernel fast[kMaxInstructionSetKernels];
  const int32_t fastCount = instructionSetKernels(fast);
  for (int32_t k = 0; k < fastCount && count < capacity; ++k) kernels[count++] = fast[k];
  return count;
}

}  // namespace quillet
