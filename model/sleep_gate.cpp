/*
 * Quiet frames add up until the gate sleeps, and the parameter values noted then must still match
 * exactly for later silent blocks to stay asleep.
 */
#include "model/sleep_gate.h"

#include <algorithm>

namespace quillet {

bool SleepGate::staysAsleep(bool inputSilent, const mpc::Plugin& plugin) const {
  if (!inputSilent || !asleep_) return false;
  const int count = std::min(plugin.numParameters(), kNumParameters);
  for (int i = 0; i < count; ++i) {
    if (isMeter(i)) continue;
    if (plugin.getParameterNormalised(i) != sleepSnapshot_[i]) return false;
  }
  return true;
}

void SleepGate::countBlock(bool quiet, int32_t frames, const mpc::Plugin& plugin) {
  // One unquiet block restarts the run but leaves asleep_ as it was; from zero, the sixteenth
  // quiet 512-frame block reaches 8192.
  quietFrames_ = quiet ? quietFrames_ + frames : 0;
  if (quietFrames_ < kSleepThreshold) return;
  asleep_ = true;
  const int count = std::min(plugin.numParameters(), kNumParameters);
  for (int i = 0; i < count; ++i) sleepSnapshot_[i] = isMeter(i) ? 0.0f : plugin.getParameterNormalised(i);
}

}  // namespace quillet
