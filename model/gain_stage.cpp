#include "model/gain_stage.h"

#include <cmath>

#include "model/level_math.h"
#include "model/sample_loops.h"
#include "numeric/instruction_set.h"

namespace quillet {
namespace {

// One step of the 20 ms one-pole, snapping to the target within 1e-4. Above
// a gain of 2 (Output beyond +6 dB) a step of the one-pole falls below half a
// float unit while still more than 1e-4 away: the value would freeze short of
// its target for good, and the model could never fall asleep. A step that no
// longer moves the value snaps as well.
template <class Rounding>
QUILLET_ALWAYS_INLINE float glide(float value, float target, float smoothing) {
  const float next = Rounding::multiplyAdd(smoothing, target - value, value);
  if (next == value || std::fabs(target - next) < 0.0001f) return target;
  return next;
}

// Scales the channels frame by frame while gain and polarity glide; answers
// the largest magnitude written. One body, three twins.
template <class Rounding>
QUILLET_ALWAYS_INLINE float glideFrames(float* const* channel, int usable, int32_t frames,
                                        float& gain, float& polarity, float gainTarget,
                                        float polarityTarget, float smoothing) {
  float g = gain;
  float p = polarity;
  float peak = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    g = glide<Rounding>(g, gainTarget, smoothing);
    p = glide<Rounding>(p, polarityTarget, smoothing);
    const float factor = g * p;
    for (int c = 0; c < usable; ++c) {
      float& sample = channel[c][i];
      sample *= factor;
      const float magnitude = std::fabs(sample);
      if (magnitude > peak) peak = magnitude;
    }
  }
  gain = g;
  polarity = p;
  return peak;
}
QUILLET_TWINS(GlideFrames, glideFrames);

}  // namespace

void GainStage::prepare(double workingRate, InstructionSet instructions) {
  instructions_ = instructions;
  const float smoothingFrames = static_cast<float>(workingRate) * 0.02f;
  gainSmoothing_ = 1.0f - portableExpf(-1.0f / smoothingFrames);
}

void GainStage::jumpTo(float gainTarget, float polarityTarget) {
  outputGain_ = gainTarget;
  polarity_ = polarityTarget;
}

float GainStage::apply(float* const* channel, int usable, int32_t frames, float gainTarget,
                       float polarityTarget) {
  // At its target a glide stays there: every frame has the same factor.
  if (isAt(gainTarget, polarityTarget)) {
    return applySettledFactor(channel, usable, frames, outputGain_ * polarity_, instructions_);
  }
  return instructions_.run<GlideFrames>(channel, usable, frames, outputGain_, polarity_, gainTarget,
                                        polarityTarget, gainSmoothing_);
}

}  // namespace quillet
