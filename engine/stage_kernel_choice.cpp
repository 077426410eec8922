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
void runStagesVfpv4D32(const StageChain& chain, Frame* frames, int32_t frameCount);
void runStagesVfpv3D32(const StageChain& chain, Frame* frames, int32_t frameCount);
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

// CPUID's vendor string and display family and model of this processor.
struct ProcessorModel {
  char vendor[13] = {};
  unsigned family = 0;
  unsigned model = 0;
};

ProcessorModel thisProcessorModel() {
  ProcessorModel found;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return found;
  std::memcpy(found.vendor, &b, 4);
  std::memcpy(found.vendor + 4, &d, 4);
  std::memcpy(found.vendor + 8, &c, 4);
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return found;
  const unsigned baseFamily = (a >> 8) & 0xfu;
  const unsigned baseModel = (a >> 4) & 0xfu;
  found.family = baseFamily == 0xfu ? baseFamily + ((a >> 20) & 0xffu) : baseFamily;
  found.model = baseFamily == 0x6u || baseFamily == 0xfu ? baseModel + (((a >> 16) & 0xfu) << 4) : baseModel;
  return found;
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

// The instruction-set kernels this processor runs, the fastest first: fused
// ones, and plain ones for registers beyond the baseline's.
struct InstructionSetKernels {
  static constexpr int32_t kCapacity = 4;
  StageKernel kernels[kCapacity];
  int32_t count = 0;
  void add(StageKernel kernel) {
    if (count < kCapacity) kernels[count++] = kernel;
  }
};

InstructionSetKernels instructionSetKernels() {
  InstructionSetKernels found;
  const InstructionSet fused = InstructionSet::withFusedMultiplyAdd();
#if defined(__aarch64__)
  // Advanced SIMD with double lanes is part of every ARMv8-A processor.
  found.add({"neon", runStagesNeon, fused});
#elif defined(__arm__)
  // Fused multiply-add in the floating-point unit (HWCAP_VFPv4), and whether
  // it has 32 double registers or only the baseline's 16 (HWCAP_VFPD32).
  constexpr unsigned long kVfpv4 = 1ul << 16;
  constexpr unsigned long kVfpD32 = 1ul << 19;
  const unsigned long hwcap = getauxval(AT_HWCAP);
  if ((hwcap & kVfpv4) != 0) {
    if ((hwcap & kVfpD32) != 0) found.add({"vfpv4-d32", runStagesVfpv4D32, fused});
    found.add({"vfpv4", runStagesVfpv4, fused});
  } else if ((hwcap & kVfpD32) != 0) {
    found.add({"vfpv3-d32", runStagesVfpv3D32, InstructionSet::plain()});
  }
#elif defined(__x86_64__)
  const StageKernel avx2{"avx2", runStagesAvx2, fused};
  const StageKernel avx512{"avx512", runStagesAvx512, fused};
  if (hasAvx512()) {
    const ProcessorModel processor = thisProcessorModel();
    const bool wideFirst = keepsClockWith512BitVectors(processor.vendor, processor.family, processor.model);
    found.add(wideFirst ? avx512 : avx2);
    found.add(wideFirst ? avx2 : avx512);
  } else if (hasAvx2AndFma()) {
    found.add(avx2);
  }
#endif
  static_cast<void>(fused);
  return found;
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

bool keepsClockWith512BitVectors(const char* vendor, unsigned family, unsigned model) {
  if (std::strcmp(vendor, "GenuineIntel") != 0 || family != 6) return true;
  constexpr unsigned kSlowingModels[] = {
      0x55,  // Skylake-SP, Skylake-X, Cascade Lake, Cooper Lake
      0x57,  // Xeon Phi: Knights Landing
      0x85,  // Xeon Phi: Knights Mill
  };
  for (unsigned slowing : kSlowingModels) {
    if (model == slowing) return false;
  }
  return true;
}

StageKernel chooseStageKernel() {
  const InstructionSetKernels fast = instructionSetKernels();
  const char* asked = askedKernelName();
  if (asked != nullptr) {
    for (int32_t k = 0; k < fast.count; ++k) {
      if (std::strcmp(fast.kernels[k].name, asked) == 0) return fast.kernels[k];
    }
  }
  if (fast.count > 0 && fast.kernels[0].instructions.hasFusedMultiplyAdd()) return fast.kernels[0];
  if (exactFusedMultiplyAddAsked()) return referenceStageKernel();
  return fast.count > 0 ? fast.kernels[0] : plainStageKernel();
}

int32_t stageKernelsForThisProcessor(StageKernel* kernels, int32_t capacity) {
  int32_t count = 0;
  for (const StageKernel kernel : {referenceStageKernel(), plainReferenceStageKernel(), plainStageKernel()}) {
    if (count < capacity) kernels[count++] = kernel;
  }
  const InstructionSetKernels fast = instructionSetKernels();
  for (int32_t i = 0; i < fast.count && count < capacity; ++i) kernels[count++] = fast.kernels[i];
  return count;
}

}  // namespace quillet
