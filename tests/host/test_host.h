// A minimal VST 2 host for tests. PluginLibrary opens the plug-in's shared
// library; HostInstance creates one plug-in through VSTPluginMain, records
// every call the plug-in makes to the host and offers thin helpers around the
// dispatcher, the parameter callbacks and processReplacing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/vst2.h"
#include "tools/vst_host/vst_host.h"

namespace testhost {

using vsthost::PluginEntry;
using vsthost::StereoBuffers;

// The plug-in built in this tree.
inline const char* defaultPluginPath() { return QUILLET_PLUGIN_PATH; }

class PluginLibrary : public vsthost::PluginLibrary {
 public:
  explicit PluginLibrary(const std::string& path = defaultPluginPath()) : vsthost::PluginLibrary(path) {}
};

// One call the plug-in made to the host callback.
struct HostCall {
  bool withEffect;  // the plug-in passed its record (false: null record)
  int32_t opcode;
  int32_t index;
  intptr_t value;
  bool withPointer;
  float opt;
};

class HostInstance : public vsthost::Host {
 public:
  explicit HostInstance(const PluginLibrary& library) : library_(library) {}
  ~HostInstance() override { close(); }  // sends effClose when the plug-in is still open

  // Calls VSTPluginMain; without a callback the plug-in gets a null one.
  AEffect* open(bool withCallback = true) {
    close();
    return library_.isLoaded() ? Host::open(library_.entry(), withCallback) : nullptr;
  }

  // What the host answers.
  intptr_t versionAnswer = 2400;
  void setTimeInfo(const VstTimeInfo* info);  // null: audioMasterGetTime answers null

  // What the plug-in asked.
  std::vector<HostCall> calls;
  std::vector<HostCall> callsWith(int32_t opcode) const;

 protected:
  intptr_t answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                  float opt) override;

 private:
  const PluginLibrary& library_;
  bool hasTimeInfo_ = false;
  VstTimeInfo timeInfo_{};
};

}  // namespace testhost
