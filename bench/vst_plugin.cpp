#include "bench/vst_plugin.h"

#include <dlfcn.h>

#include <cstring>

namespace bench {
namespace {

using PluginEntry = AEffect* (*)(audioMasterCallback);

}  // namespace

VstPlugin::VstPlugin(const std::string& path) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : "dlopen failed";
    return;
  }
  auto entry = reinterpret_cast<PluginEntry>(dlsym(library_, "VSTPluginMain"));
  if (entry == nullptr) entry = reinterpret_cast<PluginEntry>(dlsym(library_, "main"));
  if (entry == nullptr) {
    error_ = "no VSTPluginMain in " + path;
    return;
  }
  effect_ = entry(&VstPlugin::hostCallback);
  if (effect_ == nullptr || effect_->magic != kEffectMagic) {
    effect_ = nullptr;
    error_ = "VSTPluginMain refused";
    return;
  }
  effect_->user = this;  // the record's field for the host: how the callback finds us
}

VstPlugin::~VstPlugin() {
  if (effect_ != nullptr) {
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
  }
  // The library stays loaded: some plug-ins leave threads or atexit handlers
  // behind that must not outlive their code.
}

intptr_t VstPlugin::hostCallback(AEffect* effect, int32_t opcode, int32_t, intptr_t, void* ptr,
                                 float) {
  // Before the record exists (inside VSTPluginMain) the defaults answer.
  const VstPlugin* self = effect != nullptr ? static_cast<const VstPlugin*>(effect->user) : nullptr;
  const double sampleRate = self != nullptr ? self->sampleRate_ : kDefaultSampleRate;
  const int32_t blockSize = self != nullptr ? self->blockSize_ : kDefaultBlockSize;
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetSampleRate:
      return static_cast<intptr_t>(sampleRate);
    case audioMasterGetBlockSize:
      return blockSize;
    case audioMasterGetCurrentProcessLevel:
      return kVstProcessLevelRealtime;
    case audioMasterGetVendorString:
      if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "Lantern Audio");
      return 1;
    case audioMasterGetProductString:
      if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "bench host");
      return 1;
    default:
      return 0;  // no time information, no automation feedback
  }
}

intptr_t VstPlugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string VstPlugin::text(int32_t opcode, int32_t index) {
  char buffer[512] = {};
  dispatch(opcode, index, 0, buffer);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

void VstPlugin::start(double sampleRate, int32_t blockSize) {
  sampleRate_ = sampleRate;
  blockSize_ = blockSize;
  dispatch(effOpen);
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  dispatch(effSetBlockSize, 0, blockSize);
  resume();
}

void VstPlugin::suspend() { dispatch(effMainsChanged, 0, 0); }
void VstPlugin::resume() { dispatch(effMainsChanged, 0, 1); }

int32_t VstPlugin::parameterCount() const { return effect_->numParams; }
std::string VstPlugin::parameterName(int32_t index) { return text(effGetParamName, index); }
std::string VstPlugin::parameterDisplay(int32_t index) { return text(effGetParamDisplay, index); }
std::string VstPlugin::parameterLabel(int32_t index) { return text(effGetParamLabel, index); }

int32_t VstPlugin::findParameter(const std::string& name) {
  for (int32_t i = 0; i < parameterCount(); ++i) {
    if (parameterName(i) == name) return i;
  }
  return -1;
}

void VstPlugin::setParameter(int32_t index, float value) {
  effect_->setParameter(effect_, index, value);
}

float VstPlugin::getParameter(int32_t index) { return effect_->getParameter(effect_, index); }

void VstPlugin::selectProgram(int32_t index) { dispatch(effSetProgram, 0, index); }

}  // namespace bench
