/*
 * Builds the C record a host holds for one plug-in instance: callbacks, counts and flags are
 * filled in, and record and plug-in end up pointing at each other until effClose in the dispatcher
 * releases both.
 */
#include <cstdlib>

#include "shell/effect_callbacks.h"
#include "shell/plugin.h"

namespace mpc {

AEffect* attachEffect(Plugin* plugin, audioMasterCallback hostCallback) {
  if (plugin == nullptr) return nullptr;
  // effClose hands this record to std::free, so it has to come from the C allocator, not from new.
  auto* effect = static_cast<AEffect*>(std::calloc(1, sizeof(AEffect)));
  if (effect == nullptr) {
    delete plugin;
    return nullptr;
  }
  effect->magic = kEffectMagic;
  effect->dispatcher = effectDispatcher;
  effect->process = nullptr;
  effect->setParameter = effectSetParameter;
  effect->getParameter = effectGetParameter;
  // An empty list still counts as one program, matching the single "Default" name the dispatcher
  // gives for index 0.
  effect->numPrograms = plugin->programs.empty() ? 1 : static_cast<int32_t>(plugin->programs.size());
  effect->numParams = plugin->numParameters();
  effect->numInputs = plugin->numInputs;
  effect->numOutputs = plugin->numOutputs;
  effect->flags = effFlagsCanReplacing | effFlagsProgramChunks | (plugin->isSynth ? effFlagsIsSynth : 0);
  effect->initialDelay = plugin->initialDelay;
  effect->ioRatio = 1.0f;
  effect->object = plugin;
  effect->user = nullptr;
  effect->uniqueID = plugin->uniqueId;
  effect->version = plugin->version;
  effect->processReplacing = effectProcessReplacing;
  effect->processDoubleReplacing = nullptr;

  plugin->effect = effect;
  plugin->hostCallback = hostCallback;
  plugin->vst2Automation.connect(effect, hostCallback);
  plugin->setHostNotifier(&plugin->vst2Automation);
  return effect;
}

}  // namespace mpc
