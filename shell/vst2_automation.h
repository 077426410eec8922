// Announcements to a VST 2 host: a parameter's value through
// audioMasterAutomate, as if the user had moved it.
#pragma once

#include "shell/host_notifier.h"
#include "shell/vst2.h"

namespace mpc {

class Vst2Automation final : public HostNotifier {
 public:
  void connect(AEffect* effect, audioMasterCallback hostCallback) {
    effect_ = effect;
    hostCallback_ = hostCallback;
  }

  void parameterAnnounced(int index, float normalised) override {
    if (hostCallback_ == nullptr || effect_ == nullptr) return;
    hostCallback_(effect_, audioMasterAutomate, index, 0, nullptr, normalised);
  }

 private:
  AEffect* effect_ = nullptr;
  audioMasterCallback hostCallback_ = nullptr;
};

}  // namespace mpc
