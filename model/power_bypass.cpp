#include "model/power_bypass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "numeric/instruction_set.h"

namespace quillet {
namespace {

// The smallest power of two strictly above max(maxBlockSize, kMinRingFrames),
// at most kMaxRingFrames.
int32_t ringSizeFor(int maxBlockSize) {
  const int32_t frames = std::max<int32_t>(maxBlockSize, PowerBypass::kMinRingFrames);
  int32_t size = 1;
  while (size <= frames && size < PowerBypass::kMaxRingFrames) size *= 2;
  return size;
}

// Copies frames into a ring at `position`, wrapping at its end; a null source
// writes zeros.
void writeRing(std::vector<float>& ring, int32_t position, int32_t mask, const float* source,
               int32_t frames) {
  const int32_t size = mask + 1;
  const int32_t first = std::min(frames, size - position);
  float* head = ring.data() + position;
  float* wrapped = ring.data();
  if (source != nullptr) {
    std::memcpy(head, source, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(wrapped, source + first, sizeof(float) * static_cast<size_t>(frames - first));
  } else {
    std::fill(head, head + first, 0.0f);
    std::fill(wrapped, wrapped + (frames - first), 0.0f);
  }
}

// One step towards target that never passes it.
QUILLET_ALWAYS_INLINE float stepTowards(float mix, float step, float target) {
  const float next = mix + step;
  return step > 0.0f ? std::min(next, target) : std::max(next, target);
}

// One channel's crossfade from `mix` by `step` towards `target`, reading the
// dry ring from `start`. One body, three twins.
template <class Rounding>
QUILLET_ALWAYS_INLINE void crossfade(float* out, const float* dry, int32_t start, int32_t mask,
                                     int numFrames, float mix, float step, float target) {
  for (int i = 0; i < numFrames; ++i) {
    mix = stepTowards(mix, step, target);
    const float d = dry[(start + i) & mask];
    out[i] = Rounding::multiplyAdd(mix, out[i] - d, d);
  }
}
QUILLET_TWINS(Crossfade, crossfade);

}  // namespace

void PowerBypass::prepare(int maxBlockSize, double workingRate, InstructionSet instructions) {
  instructions_ = instructions;
  const int32_t size = ringSizeFor(maxBlockSize);
  try {
    for (std::vector<float>& ring : dryRing_) ring.assign(static_cast<size_t>(size), 0.0f);
    ringSize_ = size;
  } catch (const std::bad_alloc&) {
    // Without rings the model still filters; only the Power crossfade, which
    // needs the dry signal, does nothing.
    for (std::vector<float>& ring : dryRing_) std::vector<float>().swap(ring);
    ringSize_ = 0;
  }
  ringMask_ = ringSize_ > 0 ? ringSize_ - 1 : 0;
  writePosition_ = 0;
  blockStart_ = 0;

  bypassHoldLength_ = static_cast<int32_t>(std::ceil(0.01 * workingRate)) + 1;
  const float fadeFrames = 0.01f * static_cast<float>(workingRate);
  bypassStep_ = 1.0f / std::max(fadeFrames, 1.0f);
}

void PowerBypass::reset(bool powerIsOn) {
  bypassMix_ = powerIsOn ? 1.0f : 0.0f;
  for (std::vector<float>& ring : dryRing_) std::fill(ring.begin(), ring.end(), 0.0f);
  writePosition_ = 0;
  blockStart_ = 0;
  bypassHold_ = 0;
  powerOn_ = powerIsOn;
}

void PowerBypass::recordDry(const float* left, const float* right, int32_t frames) {
  if (ringSize_ == 0) return;
  blockStart_ = writePosition_;
  writeRing(dryRing_[0], writePosition_, ringMask_, left, frames);
  writeRing(dryRing_[1], writePosition_, ringMask_, right, frames);
  writePosition_ = (writePosition_ + frames) & ringMask_;
}

void PowerBypass::latch(bool powerIsOn) {
  if (powerIsOn == powerOn_) return;
  powerOn_ = powerIsOn;
  bypassHold_ = bypassHoldLength_;
}

void PowerBypass::apply(float* const* outputs, int numOutputs, int numFrames, bool powerIsOn) {
  if (outputs == nullptr || ringSize_ == 0) return;
  const float target = powerIsOn ? 1.0f : 0.0f;
  if (powerIsOn && bypassMix_ == 1.0f) return;
  const float step = target > bypassMix_ ? bypassStep_ : -bypassStep_;

  const int channels = std::min(numOutputs, 2);
  for (int c = 0; c < channels; ++c) {
    float* out = outputs[c];
    if (out == nullptr) continue;
    const float* dry = dryRing_[c].data();
    if (bypassMix_ == target) {
      for (int i = 0; i < numFrames; ++i) out[i] = dry[(blockStart_ + i) & ringMask_];
      continue;
    }
    // Every channel starts from the same position, bypassMix_.
    instructions_.run<Crossfade>(out, dry, blockStart_, ringMask_, numFrames, bypassMix_, step,
                                 target);
  }

  if (bypassMix_ != target) {
    bypassMix_ = stepTowards(bypassMix_, step * static_cast<float>(numFrames), target);
  }
}

}  // namespace quillet
