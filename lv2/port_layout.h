// Where each signal sits among the plug-in's LV2 ports: the stereo audio pair
// first, then one control port per parameter in parameter order (an input for
// a control, an output for a meter). The adapter and the metadata generator
// both read this, so the binary and its description cannot disagree.
#pragma once

#include <cstdint>

namespace mpc::lv2 {

enum AudioPort : uint32_t { kInputLeft = 0, kInputRight = 1, kOutputLeft = 2, kOutputRight = 3 };
inline constexpr uint32_t kNumAudioPorts = 4;

inline constexpr uint32_t portOfParameter(int parameterIndex) {
  return kNumAudioPorts + static_cast<uint32_t>(parameterIndex);
}

// -1 for an audio port, and for a port number no parameter index can reach
// (a host's error, which must not come back round as a negative index).
inline constexpr int parameterOfPort(uint32_t port) {
  return port < kNumAudioPorts || port - kNumAudioPorts > 0x7fffffffu ? -1
                                                                       : static_cast<int>(port - kNumAudioPorts);
}

}  // namespace mpc::lv2
