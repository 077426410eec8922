// A minimal VST 2 host for tests. PluginLibrary opens the plug-in's shared
// library; HostInstance creates one plug-in through VSTPluginMain, records
// every call the plug-in makes to the host and offers thin helpers around the
// dispatcher, the parameter callbacks and processReplacing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/vst2.h"

namespace testhost {

using PluginEntry = AEffect* (*)(audioMasterCallback);

// The plug-in built in this tree.
inline const char* defaultPluginPath() { return QUILLET_PLUGIN_PATH; }

class PluginLibrary {
 public:
  explicit PluginLibrary(const std::string& path = defaultPluginPath());
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool isLoaded() const { return entry_ != nullptr; }
  const std::string& error() const { return error_; }
  PluginEntry entry() const { return entry_; }

 private:
  void* handle_ = nullptr;
  PluginEntry entry_ = nullptr;
  std::string error_;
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

class HostInstance {
 public:
  explicit HostInstance(const PluginLibrary& library);
  ~HostInstance();  // sends effClose when the plug-in is still open
  HostInstance(const HostInstance&) = delete;
  HostInstance& operator=(const HostInstance&) = delete;

  // Calls VSTPluginMain; without a callback the plug-in gets a null one.
  AEffect* open(bool withCallback = true);
  void close();
  AEffect* effect() const { return effect_; }

  // What the host answers.
  intptr_t versionAnswer = 2400;
  void setTimeInfo(const VstTimeInfo* info);  // null: audioMasterGetTime answers null

  // What the plug-in asked.
  std::vector<HostCall> calls;
  std::vector<HostCall> callsWith(int32_t opcode) const;

  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);
  // A text opcode (names, labels, displays): dispatched into a large buffer.
  std::string text(int32_t opcode, int32_t index = 0);
  void setParameter(int32_t index, float value);
  float getParameter(int32_t index);
  void processReplacing(float** inputs, float** outputs, int32_t numFrames);
  std::vector<uint8_t> getChunk();
  intptr_t setChunk(const std::vector<uint8_t>& bytes);

 private:
  static intptr_t callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                           void* ptr, float opt);
  intptr_t answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                  float opt);

  const PluginLibrary& library_;
  AEffect* effect_ = nullptr;
  bool hasTimeInfo_ = false;
  VstTimeInfo timeInfo_{};
};

// Stereo audio buffers with the channel pointer arrays a host passes.
struct StereoBuffers {
  explicit StereoBuffers(int32_t frames);
  std::vector<float> input[2];
  std::vector<float> output[2];
  float* inputs[2];
  float* outputs[2];
};

}  // namespace testhost
