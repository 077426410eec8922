#include "shell/block_buffers.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace mpc {

void BlockBuffers::prepare(int32_t numInputs, int32_t numOutputs, int32_t maxBlockSize) {
  numInputs_ = std::clamp(numInputs, 0, kMaxChannels);
  numOutputs_ = std::clamp(numOutputs, 0, kMaxChannels);
  sliceFrames_ = sliceFramesFor(maxBlockSize);
  const int32_t lanes = numInputs_ + std::max(numOutputs_ - 1, 0);
  try {
    scratch_.assign(static_cast<size_t>(lanes) * static_cast<size_t>(sliceFrames_), 0.0f);
  } catch (const std::bad_alloc&) {
    // This may run on the audio thread, where nothing may be thrown at the
    // host: without its memory the frame still slices, and passes buffers
    // named twice as the host named them.
    std::vector<float>().swap(scratch_);
  }
}

bool BlockBuffers::isOutputOfAnotherChannel(const float* buffer, int32_t channel,
                                            float* const* outputs) const {
  for (int32_t c = 0; c < numOutputs_; ++c) {
    if (c != channel && outputs[c] == buffer) return true;
  }
  return false;
}

bool BlockBuffers::laterOutputShares(int32_t channel, float* const* outputs) const {
  for (int32_t c = channel + 1; c < numOutputs_; ++c) {
    if (outputs[c] == outputs[channel]) return true;
  }
  return false;
}

bool BlockBuffers::sharesBuffers(float* const* inputs, float* const* outputs) const {
  if (outputs == nullptr) return false;
  // One pass over the outputs: runs for every block, in place or not.
  for (int32_t c = 0; c < numOutputs_; ++c) {
    const float* output = outputs[c];
    if (output == nullptr) continue;
    for (int32_t other = c + 1; other < numOutputs_; ++other) {
      if (outputs[other] == output) return true;
    }
    for (int32_t k = 0; inputs != nullptr && k < numInputs_; ++k) {
      if (k != c && inputs[k] == output) return true;
    }
  }
  return false;
}

void BlockBuffers::select(float* const* inputs, float* const* outputs, int32_t offset, int32_t frames,
                          bool resolveSharing, float**& sliceInputs, float**& sliceOutputs) {
  resolveSharing = resolveSharing && hasScratch();
  sliceInputs = nullptr;
  if (inputs != nullptr) {
    for (int32_t k = 0; k < numInputs_; ++k) {
      float* input = inputs[k] != nullptr ? inputs[k] + offset : nullptr;
      if (input != nullptr && resolveSharing && isOutputOfAnotherChannel(inputs[k], k, outputs)) {
        // Copied before the plug-in writes anything of this slice.
        std::memcpy(lane(k), input, sizeof(float) * static_cast<size_t>(frames));
        input = lane(k);
      }
      inputTable_[static_cast<size_t>(k)] = input;
    }
    sliceInputs = inputTable_.data();
  }
  sliceOutputs = nullptr;
  if (outputs != nullptr) {
    for (int32_t c = 0; c < numOutputs_; ++c) {
      float* output = outputs[c] != nullptr ? outputs[c] + offset : nullptr;
      if (output != nullptr && resolveSharing && laterOutputShares(c, outputs)) {
        output = lane(numInputs_ + c);
      }
      outputTable_[static_cast<size_t>(c)] = output;
    }
    sliceOutputs = outputTable_.data();
  }
}

}  // namespace mpc
