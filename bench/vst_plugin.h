// A bare VST 2 host for timing: loads any plug-in library, creates one
// instance through VSTPluginMain and drives it as a host would. It answers the
// host callback without allocating, so that nothing of the host's own shows up
// in what is timed.
#pragma once

#include <cstdint>
#include <string>

#include "shell/vst2.h"

namespace bench {

class VstPlugin {
 public:
  // Loads the library and creates the instance; check ok() and error().
  explicit VstPlugin(const std::string& path);
  ~VstPlugin();
  VstPlugin(const VstPlugin&) = delete;
  VstPlugin& operator=(const VstPlugin&) = delete;

  bool ok() const { return effect_ != nullptr; }
  const std::string& error() const { return error_; }
  AEffect* effect() const { return effect_; }

  // effOpen, rate, block size and resume, in the order hosts use.
  void start(double sampleRate, int32_t blockSize);
  void suspend();
  void resume();

  int32_t parameterCount() const;
  std::string parameterName(int32_t index);
  std::string parameterDisplay(int32_t index);
  std::string parameterLabel(int32_t index);
  // The index of the parameter whose name is `name`, -1 when there is none.
  int32_t findParameter(const std::string& name);
  void setParameter(int32_t index, float value);
  float getParameter(int32_t index);
  void selectProgram(int32_t index);

  void process(float** inputs, float** outputs, int32_t frames) {
    effect_->processReplacing(effect_, inputs, outputs, frames);
  }

 private:
  static intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                               void* ptr, float opt);
  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);
  std::string text(int32_t opcode, int32_t index);

  static constexpr double kDefaultSampleRate = 44100.0;
  static constexpr int32_t kDefaultBlockSize = 512;

  void* library_ = nullptr;
  AEffect* effect_ = nullptr;
  std::string error_;
  // What start() announced, for plug-ins that ask the host.
  double sampleRate_ = kDefaultSampleRate;
  int32_t blockSize_ = kDefaultBlockSize;
};

}  // namespace bench
