// Loads the plug-in library and creates one instance of it, answering the
// plug-in's calls as a plain host without transport does.
#pragma once

#include <string>

#include "shell/vst2.h"

namespace quillet_cli {

// The plug-in built next to this program: its own directory or up to two
// levels above it (build/<preset>/tools/quillet/quillet finds
// build/<preset>/quillet-eq*.so). Empty when there is none.
std::string findDefaultPlugin();

class PluginHost {
 public:
  PluginHost() = default;
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Opens the library and calls VSTPluginMain. False with error() on failure.
  bool load(const std::string& path);
  AEffect* effect() const { return effect_; }
  const std::string& error() const { return error_; }

  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) const;
  std::string text(int32_t opcode, int32_t index = 0) const;

 private:
  void* library_ = nullptr;
  AEffect* effect_ = nullptr;
  std::string error_;
};

}  // namespace quillet_cli
