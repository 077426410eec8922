// The Power switch: a 10 ms crossfade between the processed block and the
// block's own input, kept in the dry rings.
#include <algorithm>
#include <cmath>

#include "model/model_quillet_eq.h"

namespace quillet {
namespace {

// One step towards target that never passes it.
float stepTowards(float mix, float step, float target) {
  const float next = mix + step;
  return step > 0.0f ? std::min(next, target) : std::max(next, target);
}

}  // namespace

void ModelQuilletEQ::applyPowerBypass(float* const* outputs, int numOutputs, int numFrames,
                                      bool powerIsOn) {
  if (outputs == nullptr || ringSize == 0) return;
  const float target = powerIsOn ? 1.0f : 0.0f;
  if (powerIsOn && bypassMix == 1.0f) return;
  const float step = target > bypassMix ? bypassStep : -bypassStep;

  const int channels = std::min(numOutputs, 2);
  for (int c = 0; c < channels; ++c) {
    float* out = outputs[c];
    if (out == nullptr) continue;
    const float* dry = dryRing[c].data();
    if (bypassMix == target) {
      for (int i = 0; i < numFrames; ++i) out[i] = dry[(blockStart + i) & ringMask];
      continue;
    }
    float mix = bypassMix;  // every channel starts from the same position
    for (int i = 0; i < numFrames; ++i) {
      mix = stepTowards(mix, step, target);
      const float d = dry[(blockStart + i) & ringMask];
      out[i] = std::fmaf(mix, out[i] - d, d);
    }
  }

  if (bypassMix != target) bypassMix = stepTowards(bypassMix, step * static_cast<float>(numFrames), target);
}

}  // namespace quillet
