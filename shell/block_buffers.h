// The channel tables a plug-in works on for one slice of a host's block.
//
// Hosts may name one buffer more than once: an output that is also another
// channel's input (crossed in-place buffers), or two outputs in one buffer (a
// mono source processed in place, one scratch buffer for every unconnected
// output). A plug-in that works channel by channel would then read an input it
// has already overwritten, or process one buffer twice. Here such an input is
// read from a copy taken before anything is written, and of several outputs in
// one buffer only the last writes it, the others write scratch the host never
// sees: every layout renders as separate buffers would.
//
// A plug-in is never handed more than `sliceFrames` frames at once, fixed when
// it is prepared: a longer block is handed over as consecutive slices of that
// length, for every layout alike, so that the layouts also agree where a
// plug-in's result depends on where its blocks begin and end. The copies hold
// one slice. Without memory for them the slices still come, only buffers named
// twice are then passed as the host named them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mpc {

class BlockBuffers {
 public:
  // Slices are never shorter than this, so that a host announcing tiny
  // blocks and sending long ones does not cost a plug-in call every few frames,
  // nor longer than this, so that an announced block size does not claim
  // unbounded memory.
  static constexpr int32_t kMinSliceFrames = 4096;
  static constexpr int32_t kMaxSliceFrames = 65536;
  // Channels each way the tables hold: more than any plug-in of this
  // framework declares, and kept in place so that slicing needs no memory.
  static constexpr int32_t kMaxChannels = 32;

  // The most frames a plug-in prepared for `maxBlockSize` is handed at once.
  static constexpr int32_t sliceFramesFor(int32_t maxBlockSize) {
    return maxBlockSize < kMinSliceFrames   ? kMinSliceFrames
           : maxBlockSize > kMaxSliceFrames ? kMaxSliceFrames
                                            : maxBlockSize;
  }

  // Allocates: runs with the plug-in's prepare, never inside a block.
  void prepare(int32_t numInputs, int32_t numOutputs, int32_t maxBlockSize);

  // 0 before prepare.
  int32_t sliceFrames() const { return sliceFrames_; }
  // The copies and scratch outputs exist: prepare had their memory.
  bool hasScratch() const { return !scratch_.empty(); }

  // True when the host's tables name a buffer twice in a way that a plug-in
  // working channel by channel would get wrong. Separate buffers and plain
  // in-place buffers (output c is input c) answer false. A null table or
  // channel names no buffer.
  bool sharesBuffers(float* const* inputs, float* const* outputs) const;

  // Points the tables at frames [offset, offset + frames) of the host's
  // buffers (frames at most sliceFrames), with the copies and the scratch
  // outputs when `resolveSharing` (only with scratch). A null host table gives
  // a null table. The tables stay valid until the next call or prepare.
  void select(float* const* inputs, float* const* outputs, int32_t offset, int32_t frames,
              bool resolveSharing, float**& sliceInputs, float**& sliceOutputs);

 private:
  bool isOutputOfAnotherChannel(const float* buffer, int32_t channel, float* const* outputs) const;
  bool laterOutputShares(int32_t channel, float* const* outputs) const;
  float* lane(int32_t index) {
    return scratch_.data() + static_cast<size_t>(index) * static_cast<size_t>(sliceFrames_);
  }

  int32_t numInputs_ = 0;
  int32_t numOutputs_ = 0;
  int32_t sliceFrames_ = 0;
  // One lane per input (its copy), then one per output but the last (the
  // outputs that another output's buffer overrides).
  std::vector<float> scratch_;
  std::array<float*, kMaxChannels> inputTable_{};
  std::array<float*, kMaxChannels> outputTable_{};
};

}  // namespace mpc
