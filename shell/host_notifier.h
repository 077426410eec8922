// What a plug-in tells its host unasked: a parameter's value has moved (a
// meter's reading, or every value after a reset). Each format's shell turns it
// into its own call; a plug-in names no format.
#pragma once

namespace mpc {

class HostNotifier {
 public:
  // Called on the audio thread: the host is told without waiting for it.
  virtual void parameterAnnounced(int index, float normalised) = 0;

 protected:
  ~HostNotifier() = default;
};

}  // namespace mpc
