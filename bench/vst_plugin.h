// A bare VST 2 host for timing: loads any plug-in library, creates one
// instance through VSTPluginMain and drives it as a host would. It answers the
// host callback without allocating, so that nothing of the host's own shows up
// in what is timed.
#pragma once

#include <cstdint>
#include <string>

#include "shell/vst2.h"
#include "tools/vst_host/vst_host.h"

namespace bench {

class VstPlugin : private vsthost::Host {
 public:
  // Loads the library and creates the instance; check ok() and error().
  explicit VstPlugin(const std::string& path);
  ~VstPlugin() override;

  bool ok() const { return effect() != nullptr; }
  const std::string& error() const { return error_; }
  using Host::effect;

  // effOpen, rate, block size and resume, in the order hosts use.
  void start(double sampleRate, int32_t blockSize);
  void suspend();
  void resume();

  int32_t parameterCount() const;
  std::string parameterName(int32_t index) const { return text(effGetParamName, index); }
  std::string parameterDisplay(int32_t index) const { return text(effGetParamDisplay, index); }
  std::string parameterLabel(int32_t index) const { return text(effGetParamLabel, index); }
  // The index of the parameter whose name is `name`, -1 when there is none.
  int32_t findParameter(const std::string& name) const;
  using Host::getParameter;
  using Host::setParameter;
  void selectProgram(int32_t index);

  void process(float** inputs, float** outputs, int32_t frames) {
    processReplacing(inputs, outputs, frames);
  }

 private:
  intptr_t answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                  float opt) override;

  // The library stays loaded: some plug-ins leave threads or atexit handlers
  // behind that must not outlive their code.
  vsthost::PluginLibrary library_;
  std::string error_;
  // What start() announced, for plug-ins that ask the host.
  double sampleRate_ = 44100.0;
  int32_t blockSize_ = 512;
};

}  // namespace bench
