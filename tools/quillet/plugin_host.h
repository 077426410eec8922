// Loads a VST 2 plug-in library and runs instances of it as an offline host
// does: the plug-in sees a host with a running transport, a fixed sample rate
// and block size, and gets its audio through processReplacing.
#pragma once

#include <cstdint>
#include <string>

#include "shell/vst2.h"

namespace quillet_cli {

// The plug-in built next to this program: its own directory or up to two
// levels above it (build/<preset>/tools/quillet/quillet finds
// build/<preset>/quillet-eq*.so), then the installed copies. Empty when there
// is none.
std::string findDefaultPlugin();

class PluginHost {
 public:
  PluginHost() = default;
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Opens the library and creates the first instance. False with error().
  bool load(const std::string& path);
  // Closes the current instance and creates a fresh one from the same library.
  bool reopen();

  AEffect* effect() const { return effect_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) const;
  std::string text(int32_t opcode, int32_t index = 0) const;
  std::string programName(int32_t index) const;

  // Sends sample rate and block size, then switches the plug-in on.
  void start(double sampleRate, int32_t blockSize);
  void stop();
  // One block through processReplacing (or the accumulating process of very
  // old plug-ins, on cleared outputs). Advances the transport.
  void process(float** inputs, float** outputs, int32_t frames);

  double sampleRate() const { return sampleRate_; }

 private:
  bool createInstance();
  void closeInstance();
  static intptr_t callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                           void* ptr, float opt);
  intptr_t answer(int32_t opcode, intptr_t value, void* ptr);

  void* library_ = nullptr;
  AEffect* effect_ = nullptr;
  std::string path_;
  std::string error_;
  bool running_ = false;
  double sampleRate_ = 44100.0;
  int32_t blockSize_ = 512;
  double samplePosition_ = 0.0;
  VstTimeInfo timeInfo_{};
};

}  // namespace quillet_cli
