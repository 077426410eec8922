// What a kernel runs in one call: a straight chain of stages, the output of
// each the input of the next, built from the sections' cascades in processing
// order, with a tap before the first stage of each section, where the
// section's input frames are kept for its history; and the coefficients that
// take over inside the stretch, where the engine ran control ticks ahead of
// the audio.
#pragma once

#include <cstdint>

#include "engine/biquad.h"
#include "engine/biquad_cascade.h"
#include "engine/section_tables.h"

namespace quillet {

constexpr int32_t kMaxChainStages = kNumSections * kMaxStages;

// A stage's five coefficients.
struct StageCoefficients {
  double b0, b1, b2, a1, a2;
};

// Hand-overs in one stretch: at most kMaxHandOvers, each at least
// kHandOverSpacing frames after the one before (a kernel whose stages run
// skewed by up to that many frames finishes one hand-over before the next).
constexpr int32_t kMaxHandOvers = 32;
constexpr int32_t kHandOverSpacing = 8;

// New coefficients taking over at frames inside a stretch: set 0 from the
// stretch's start, set k + 1 from frame[k] on. The stages hold the last set
// already (the engine ran the ticks before the audio).
struct HandOvers {
  int32_t count = 0;
  int32_t frame[kMaxHandOvers];  // ascending, from 1, below the stretch's length
  StageCoefficients sets[kMaxHandOvers + 1][kMaxChainStages];
};

struct StageChain {
  Biquad* stages[kMaxChainStages];
  // Where the frames entering stage i are copied to; null for none.
  Frame* taps[kMaxChainStages];
  int32_t count = 0;
  const HandOvers* handOvers = nullptr;  // none when null

  // Appends the stages of `cascade`; its input frames go to `tap` (or
  // nowhere when it is null).
  void add(BiquadCascade& cascade, Frame* tap) {
    for (int32_t i = 0; i < cascade.stageCount && count < kMaxChainStages; ++i) {
      stages[count] = &cascade.stage[i];
      taps[count] = i == 0 ? tap : nullptr;
      ++count;
    }
  }

  int32_t handOverCount() const { return handOvers != nullptr ? handOvers->count : 0; }
};

}  // namespace quillet
