// The inner loop of the engine: stereo frames through a cascade's stages.
//
// A kernel runs a stretch of frames, in place, through a chain of stages in
// order, copying the frames that enter a stage with a tap to the tap. Per
// frame, channel and stage it does exactly the operations of
// BiquadCascade::process, in the same order on the same values, with the
// coefficients the chain's hand-overs give for that frame, and leaves each
// stage's state as process() would: every kernel gives the same bits.
// The reference is plain C++; the others are the same arithmetic laid out for
// one instruction set's registers, each in a file of its own so that it can be
// compiled for that instruction set alone.
//
// A processor without a fused multiply-add instruction would run each one
// through glibc's exact fma, some 230 instructions a call. It runs the plain
// kernel instead: the same step with each product rounded before its add, its
// output a few float units in the last place from the fused kernels', held bit
// for bit to a plain reference of its own. An engine instance chooses its
// kernel when it is created: the fast one this processor runs, else the plain
// one, else (QUILLET_EXACT_FMA=1 in the environment) the exact reference, for
// renders identical to a fused machine's.
#pragma once

#include <cstdint>

#include "engine/biquad.h"
#include "engine/stage_chain.h"
#include "numeric/instruction_set.h"

namespace quillet {

using StageKernelFunction = void (*)(const StageChain& chain, Frame* frames,
                                     int32_t frameCount);

struct StageKernel {
  const char* name;
  StageKernelFunction run;
  // What the kernel's processor runs, and so which twins of the other loops
  // run beside it.
  InstructionSet instructions;
};

// Plain C++ with std::fma: exact on every build, the form the fused kernels
// are held to.
StageKernel referenceStageKernel();

// Plain C++ with each product rounded before its add, the form the plain
// kernel is held to.
StageKernel plainReferenceStageKernel();

// The plain kernel: registers of the architecture's baseline.
StageKernel plainStageKernel();

// The kernel a new engine runs on this processor (asked of the processor,
// and of the environment where it has no fused multiply-add).
StageKernel chooseStageKernel();

// Whether an x86_64 processor of this vendor (CPUID's "GenuineIntel",
// "AuthenticAMD", ...) and display family and model keeps its clock while it
// runs 512-bit arithmetic. The first Intel cores with AVX-512 (Skylake-SP and
// Skylake-X, Cascade Lake, Cooper Lake; Xeon Phi) lower it for some
// milliseconds after, which slows every plug-in on that core: there the AVX2
// kernel goes first.
bool keepsClockWith512BitVectors(const char* vendor, unsigned family, unsigned model);

// Every kernel built in that this processor runs, the references first: fills
// `kernels` (at most `capacity`) and returns how many there are.
int32_t stageKernelsForThisProcessor(StageKernel* kernels, int32_t capacity);

}  // namespace quillet
