// The model's own output stage: the Output gain and the Phase polarity, both
// gliding to their targets with the same 20 ms one-pole, so that a Phase
// change passes through zero instead of flipping.
#pragma once

#include <cstdint>

#include "numeric/instruction_set.h"

namespace quillet {

class GainStage {
 public:
  // The one-pole coefficient for the rate the model works at; `instructions`
  // (the engine's) picks the loops' twins.
  void prepare(double workingRate, InstructionSet instructions);
  // Gain and polarity at their targets at once, without a glide.
  void jumpTo(float gainTarget, float polarityTarget);
  // Scales `usable` channels (0 to 2) frame by frame while gain and polarity
  // glide towards their targets; answers the largest magnitude written.
  float apply(float* const* channel, int usable, int32_t frames, float gainTarget,
              float polarityTarget);
  // Both values exactly at these targets (after the glide's snapping).
  bool isAt(float gainTarget, float polarityTarget) const {
    return outputGain_ == gainTarget && polarity_ == polarityTarget;
  }

  float outputGain() const { return outputGain_; }
  float polarity() const { return polarity_; }
  float gainSmoothing() const { return gainSmoothing_; }

 private:
  float outputGain_ = 1.0f;
  float polarity_ = 1.0f;
  float gainSmoothing_ = 0.0f;
  InstructionSet instructions_;
};

}  // namespace quillet
