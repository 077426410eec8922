// The sleep state: after enough consecutive quiet, settled frames the model
// stops processing and only clears its outputs, until the input carries a
// sample or a parameter other than a meter moves.
#pragma once

#include <cstdint>

#include "model/parameter_indices.h"
#include "shell/plugin.h"

namespace quillet {

class SleepGate {
 public:
  // Consecutive quiet frames after which the model sleeps.
  static constexpr int64_t kSleepThreshold = 8192;

  void reset() {
    asleep_ = false;
    quietFrames_ = 0;
  }
  // The block may be rendered asleep: its input is silent, the model sleeps,
  // and no parameter outside the meters moved since it fell asleep.
  bool staysAsleep(bool inputSilent, const mpc::Plugin& plugin) const;
  void wake() { asleep_ = false; }
  // Counts a processed block: quiet (silent input, quiet output, nothing
  // gliding, fading or settling in the engine) or not. Falls asleep at the
  // threshold, noting the parameters.
  void countBlock(bool quiet, int32_t frames, const mpc::Plugin& plugin);

  bool asleep() const { return asleep_; }
  int64_t quietFrames() const { return quietFrames_; }

 private:
  float sleepSnapshot_[kNumParameters] = {};
  int64_t quietFrames_ = 0;
  bool asleep_ = false;
};

}  // namespace quillet
