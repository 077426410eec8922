// The library's one export. A host calls it once per instance.
#include "shell/effect_callbacks.h"
#include "shell/plugin.h"

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback hostCallback) {
  if (hostCallback != nullptr &&
      hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
    return nullptr;
  }
  // Construction allocates (records, cells, engine, rings); running out of
  // memory there must come back to the host as a refusal, not as an exception.
  mpc::Plugin* plugin = nullptr;
  try {
    plugin = mpc::createPlugin();
  } catch (...) {
    return nullptr;
  }
  return mpc::attachEffect(plugin, hostCallback);
}
