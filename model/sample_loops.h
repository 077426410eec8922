// The model's passes over a block's samples, written so that the compiler can
// run them in vector lanes while each answers exactly what a frame-by-frame
// loop would. Each comes in twins (numeric/instruction_set.h);
// `instructions`, the engine kernel's, says which one runs.
#pragma once

#include <cstdint>

#include "numeric/instruction_set.h"

namespace quillet {

// True when no sample carries a magnitude: -0.0 is silent, a NaN or an
// infinity is not, and a subnormal counts as zero (as the arithmetic reads it
// under flush-to-zero).
bool channelIsSilent(const float* samples, int32_t frames, InstructionSet instructions);

// The sum of the squared samples of `usable` (0 to 2) channels, each channel
// summed in order in double and the two sums added; non-finite samples are
// left out.
double squaredEnergy(const float* const* channel, int usable, int32_t frames,
                     InstructionSet instructions);

// Multiplies every sample of `usable` channels by `factor` and answers the
// largest magnitude among the results, NaN passed over.
float applySettledFactor(float* const* channel, int usable, int32_t frames, float factor,
                         InstructionSet instructions);

}  // namespace quillet
