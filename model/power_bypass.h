// The Power switch: the block's own input kept in two dry rings, a 10 ms
// crossfade between it and the processed block, and the hold that keeps the
// model awake while a change fades.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/instruction_set.h"
#include "shell/block_buffers.h"

namespace quillet {

class PowerBypass {
 public:
  // The dry rings never hold fewer frames than this (and are a power of two
  // strictly above it), so that ordinary hosts never need to grow them.
  static constexpr int32_t kMinRingFrames = 8192;
  // Nor more: a host may announce any int32 block size. The frame slices
  // longer blocks, so that no block is longer than the rings.
  static constexpr int32_t kMaxRingFrames = 65536;
  static_assert(kMinRingFrames >= mpc::BlockBuffers::kMinSliceFrames &&
                    kMaxRingFrames >= mpc::BlockBuffers::kMaxSliceFrames,
                "a slice of a block must fit in the rings");

  // Allocates the rings for the block size and derives the fade and hold
  // lengths from the rate; leaves the crossfade position and the hold alone.
  // `instructions` (the engine's) picks the crossfade's twin.
  void prepare(int maxBlockSize, double workingRate, InstructionSet instructions);
  // Clears the rings and stands at the Power state without a crossfade.
  void reset(bool powerIsOn);

  // Copies the block's input into the rings; a null channel is silence.
  void recordDry(const float* left, const float* right, int32_t frames);
  // Notes the Power state at the start of a block: a change starts the hold.
  void latch(bool powerIsOn);
  // The crossfade between the dry rings and the processed outputs.
  void apply(float* const* outputs, int numOutputs, int numFrames, bool powerIsOn);
  // The hold counts down by the block's frames.
  void endBlock(int32_t frames) { bypassHold_ = bypassHold_ > frames ? bypassHold_ - frames : 0; }
  // A Power change is still fading: the model must not fall asleep.
  bool isHolding() const { return bypassHold_ != 0; }

  int32_t ringSize() const { return ringSize_; }
  int32_t ringMask() const { return ringMask_; }
  const std::vector<float>& dryRing(int channel) const { return dryRing_[channel]; }
  float bypassStep() const { return bypassStep_; }
  float bypassMix() const { return bypassMix_; }
  int32_t bypassHold() const { return bypassHold_; }
  int32_t bypassHoldLength() const { return bypassHoldLength_; }

 private:
  std::vector<float> dryRing_[2];
  int32_t ringSize_ = 0;
  int32_t ringMask_ = 0;
  int32_t writePosition_ = 0;
  int32_t blockStart_ = 0;
  float bypassStep_ = 0.0f;
  float bypassMix_ = 1.0f;  // 1: the processed signal, 0: the dry one
  bool powerOn_ = true;
  int32_t bypassHold_ = 0;
  int32_t bypassHoldLength_ = 0;
  InstructionSet instructions_;
};

}  // namespace quillet
