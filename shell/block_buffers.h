// The channel tables a plug-in works on for one stretch of a host's block.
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
// The copies hold `stretchFrames` frames, fixed when the plug-in is prepared. A
// longer block is handed over as consecutive stretches of that length, for
// every layout alike, so that the layouts also agree where a plug-in's result
// depends on where its blocks begin and end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mpc {

class BlockBuffers {
 public:
  // Stretches are never shorter than this, so that a host announcing tiny
  // blocks and sending long ones does not cost a plug-in call every few frames,
  // nor longer than this, so that an announced block size does not claim
  // unbounded memory.
  static constexpr int32_t kMinStretchFrames = 4096;
  static constexpr int32_t kMaxStretchFrames = 65536;

  // Allocates: runs with the plug-in's prepare, never inside a block.
  void prepare(int32_t numInputs, int32_t numOutputs, int32_t maxBlockSize);

  // 0 before prepare, or when prepare could not have its memory.
  int32_t stretchFrames() const { return stretchFrames_; }

  // True when the host's tables name a buffer twice in a way that a plug-in
  // working channel by channel would get wrong. Separate buffers and plain
  // in-place buffers (output c is input c) answer false. A null table or
  // channel names no buffer.
  bool sharesBuffers(float* const* inputs, float* const* outputs) const;

  // Points the tables at frames [offset, offset + frames) of the host's
  // buffers (frames at most stretchFrames), with the copies and the scratch
  // outputs when `resolveSharing`. A null host table gives a null table. The
  // tables stay valid until the next call or prepare.
  void select(float* const* inputs, float* const* outputs, int32_t offset, int32_t frames,
              bool resolveSharing, float**& stretchInputs, float**& stretchOutputs);

 private:
  bool isOutputOfAnotherChannel(const float* buffer, int32_t channel, float* const* outputs) const;
  bool laterOutputShares(int32_t channel, float* const* outputs) const;
  float* lane(int32_t index) {
    return scratch_.data() + static_cast<size_t>(index) * static_cast<size_t>(stretchFrames_);
  }

  int32_t numInputs_ = 0;
  int32_t numOutputs_ = 0;
  int32_t stretchFrames_ = 0;
  // One lane per input (its copy), then one per output but the last (the
  // outputs that another output's buffer overrides).
  std::vector<float> scratch_;
  std::vector<float*> inputTable_;
  std::vector<float*> outputTable_;
};

}  // namespace mpc
