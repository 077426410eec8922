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
// compiled for that instruction set alone. An engine instance chooses one when
// it is created: the fastest this processor runs, the reference otherwise.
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

// Plain C++ with std::fma: exact on every build, the form the others are held to.
StageKernel referenceStageKernel();

// The fastest kernel that this processor runs (asked of the processor).
StageKernel chooseStageKernel();

// Every kernel built in that this processor runs, the reference first: fills
// `kernels` (at most `capacity`) and returns how many there are.
int32_t stageKernelsForThisProcessor(StageKernel* kernels, int32_t capacity);

}  // namespace quillet
