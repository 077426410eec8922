// The reference kernels: each stage over the whole stretch in turn, one
// channel after the other, the state read and written in the stage itself,
// the coefficients changing at each hand-over; a tap takes a copy of the
// frames before its stage. One rounds each multiply-add once (std::fma: exact
// on every build), the form the fused kernels are held to; the other rounds
// the product before the add, the form the plain kernels are held to.
#include "engine/stage_kernel.h"
#include "engine/stage_step.h"

namespace quillet {
namespace {

template <class Rounding>
void runStagesReference(const StageChain& chain, Frame* frames, int32_t frameCount) {
  const int32_t handOvers = chain.handOverCount();
  for (int32_t i = 0; i < chain.count; ++i) {
    if (chain.taps[i] != nullptr) {
      for (int32_t t = 0; t < frameCount; ++t) {
        chain.taps[i][t][0] = frames[t][0];
        chain.taps[i][t][1] = frames[t][1];
      }
    }
    Biquad& s = *chain.stages[i];
    for (int32_t c = 0; c < kMaxChannels; ++c) {
      // Piece k runs from hand-over k - 1 (or the start) to hand-over k (or the end).
      for (int32_t k = 0; k <= handOvers; ++k) {
        const StageCoefficients q = handOvers > 0 ? chain.handOvers->sets[k][i]
                                                  : StageCoefficients{s.b0, s.b1, s.b2, s.a1, s.a2};
        const int32_t end = k < handOvers ? chain.handOvers->frame[k] : frameCount;
        for (int32_t t = k > 0 ? chain.handOvers->frame[k - 1] : 0; t < end; ++t) {
          frames[t][c] = stageStepOf<Rounding>(q.b0, q.b1, q.b2, -q.a1, -q.a2, frames[t][c],
                                               s.s1[c], s.s2[c]);
        }
      }
    }
  }
}

}  // namespace

StageKernel referenceStageKernel() {
  return {"reference", runStagesReference<RoundedOnce>, InstructionSet::baseline()};
}

StageKernel plainReferenceStageKernel() {
  return {"plain-reference", runStagesReference<ProductRounded>, InstructionSet::plain()};
}

}  // namespace quillet
