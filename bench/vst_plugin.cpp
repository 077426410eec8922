#include "bench/vst_plugin.h"

#include <dlfcn.h>

#include <cstring>

namespace bench {
namespace {

using PluginEntry = AEffect* (*)(audioMasterCallback);

// Host callback opcodes some plug-ins ask for besides the basic ones.
constexpr int32_t kAudioMasterGetSampleRate = 16;
constexpr int32_t kAudioMasterGetBlockSize = 17;
constexpr int32_t kAudioMasterGetCurrentProcessLevel = 23;
constexpr int32_t kAudioMasterGetVendorString = 32;
constexpr int32_t kAudioMasterGetProductString = 33;

// The running rate and block size, for plug-ins that ask the host for them.
// Written before audio starts; one timing process hosts one configuration.
double gSampleRate = 44100.0;
int32_t gBlockSize = 512;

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
  }
}

VstPlugin::~VstPlugin() {
  if (effect_ != nullptr) {
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
  }
  // The library stays loaded: some plug-ins leave threads or atexit handlers
  // behind that must not outlive their code.
}

intptr_t VstPlugin::hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case kAudioMasterGetSampleRate:
      return static_cast<intptr_t>(gSampleRate);
    case kAudioMasterGetBlockSize:
      return gBlockSize;
    case kAudioMasterGetCurrentProcessLevel:
      return 2;  // realtime
    case kAudioMasterGetVendorString:
      if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "Lantern Audio");
      return 1;
    case kAudioMasterGetProductString:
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
  gSampleRate = sampleRate;
  gBlockSize = blockSize;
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
