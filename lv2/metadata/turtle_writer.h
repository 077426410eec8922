// The plug-in's LV2 description in Turtle, written from its parameter records
// and factory programs: manifest.ttl (what the bundle holds), the plug-in's
// own file (ports, units, scale points, features) and the presets.
#pragma once

#include <string>

#include "shell/plugin.h"

namespace mpc::lv2 {

struct BundleFiles {
  std::string manifest;  // manifest.ttl
  std::string plugin;    // quillet-eq.ttl
  std::string presets;   // presets.ttl
};

inline constexpr const char* kPluginFileName = "quillet-eq.ttl";
inline constexpr const char* kPresetsFileName = "presets.ttl";

BundleFiles describeBundle(const Plugin& plugin);

}  // namespace mpc::lv2
