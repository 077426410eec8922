// Loads a VST 2 plug-in library and runs instances of it as an offline host
// does: the plug-in sees a host with a running transport, a fixed sample rate
// and block size, and gets its audio through processReplacing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/vst2.h"
#include "tools/vst_host/vst_host.h"

namespace quillet_cli {

// The plug-in built next to this program: its own directory or up to two
// levels above it (build/<preset>/tools/quillet/quillet finds
// build/<preset>/quillet-eq*.so), then the installed copies. Empty when there
// is none.
std::string findDefaultPlugin();

class PluginHost : public vsthost::Host {
 public:
  PluginHost() = default;
  ~PluginHost() override;

  // Opens the library and creates the first instance. False with error().
  bool load(const std::string& path);
  // Closes the current instance and creates a fresh one from the same library.
  bool reopen();

  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  std::string programName(int32_t index) const;

  // Sends sample rate and block size, then switches the plug-in on.
  void start(double sampleRate, int32_t blockSize);
  void stop();
  // One block through processReplacing (or the accumulating process of very
  // old plug-ins, on cleared outputs). Advances the transport.
  void process(float** inputs, float** outputs, int32_t frames);

  double sampleRate() const { return sampleRate_; }

 protected:
  intptr_t answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                  float opt) override;

 private:
  bool createInstance();
  void closeInstance();

  std::unique_ptr<vsthost::PluginLibrary> library_;
  std::string path_;
  std::string error_;
  bool running_ = false;
  double sampleRate_ = 44100.0;
  int32_t blockSize_ = 512;
  double samplePosition_ = 0.0;
  VstTimeInfo timeInfo_{};
};

}  // namespace quillet_cli
