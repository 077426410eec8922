// What a kernel runs in one call: a straight chain of stages, the output of
// each the input of the next, built from the sections' cascades in processing
// order, with a tap before the first stage of each section, where the
// section's input frames are kept for its history.
#pragma once

#include <cstdint>

#include "engine/biquad.h"
#include "engine/biquad_cascade.h"
#include "engine/section_tables.h"

namespace quillet {

constexpr int32_t kMaxChainStages = kNumSections * kMaxStages;

struct StageChain {
  Biquad* stages[kMaxChainStages];
  // Where the frames entering stage i are copied to; null for none.
  double (*taps[kMaxChainStages])[kMaxChannels];
  int32_t count = 0;

  // Appends the stages of `cascade`; its input frames go to `tap` (or
  // nowhere when it is null).
  void add(BiquadCascade& cascade, double (*tap)[kMaxChannels]) {
    for (int32_t i = 0; i < cascade.stageCount && count < kMaxChainStages; ++i) {
      stages[count] = &cascade.stage[i];
      taps[count] = i == 0 ? tap : nullptr;
      ++count;
    }
  }
};

}  // namespace quillet
