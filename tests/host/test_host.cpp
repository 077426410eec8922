#include "tests/host/test_host.h"

#include <dlfcn.h>

namespace testhost {
namespace {

// The host being created: the plug-in calls back with a null record before
// its record exists, so the callback cannot find the host through it yet.
thread_local HostInstance* openingHost = nullptr;

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : "dlopen failed";
    return;
  }
  entry_ = reinterpret_cast<PluginEntry>(dlsym(handle_, "VSTPluginMain"));
  if (entry_ == nullptr) error_ = "no VSTPluginMain in " + path;
}

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

HostInstance::HostInstance(const PluginLibrary& library) : library_(library) {}

HostInstance::~HostInstance() { close(); }

AEffect* HostInstance::open(bool withCallback) {
  close();
  if (!library_.isLoaded()) return nullptr;
  openingHost = this;
  effect_ = library_.entry()(withCallback ? &HostInstance::callback : nullptr);
  openingHost = nullptr;
  if (effect_ != nullptr) effect_->user = this;
  return effect_;
}

void HostInstance::close() {
  if (effect_ == nullptr) return;
  AEffect* effect = effect_;
  effect_ = nullptr;
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

void HostInstance::setTimeInfo(const VstTimeInfo* info) {
  hasTimeInfo_ = info != nullptr;
  if (info != nullptr) timeInfo_ = *info;
}

std::vector<HostCall> HostInstance::callsWith(int32_t opcode) const {
  std::vector<HostCall> found;
  for (const HostCall& call : calls) {
    if (call.opcode == opcode) found.push_back(call);
  }
  return found;
}

intptr_t HostInstance::callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                void* ptr, float opt) {
  HostInstance* host = effect != nullptr ? static_cast<HostInstance*>(effect->user) : openingHost;
  if (host == nullptr) return 0;
  return host->answer(effect, opcode, index, value, ptr, opt);
}

intptr_t HostInstance::answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                              void* ptr, float opt) {
  calls.push_back(HostCall{effect != nullptr, opcode, index, value, ptr != nullptr, opt});
  switch (opcode) {
    case audioMasterVersion:
      return versionAnswer;
    case audioMasterGetTime:
      return hasTimeInfo_ ? reinterpret_cast<intptr_t>(&timeInfo_) : 0;
    default:
      return 0;
  }
}

intptr_t HostInstance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string HostInstance::text(int32_t opcode, int32_t index) {
  char buffer[256] = {};
  dispatch(opcode, index, 0, buffer, 0.0f);
  return buffer;
}

void HostInstance::setParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }

float HostInstance::getParameter(int32_t index) { return effect_->getParameter(effect_, index); }

void HostInstance::processReplacing(float** inputs, float** outputs, int32_t numFrames) {
  effect_->processReplacing(effect_, inputs, outputs, numFrames);
}

std::vector<uint8_t> HostInstance::getChunk() {
  void* data = nullptr;
  const intptr_t size = dispatch(effGetChunk, 0, 0, &data, 0.0f);
  if (data == nullptr || size <= 0) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t HostInstance::setChunk(const std::vector<uint8_t>& bytes) {
  return dispatch(effSetChunk, 0, static_cast<intptr_t>(bytes.size()),
                  const_cast<uint8_t*>(bytes.data()), 0.0f);
}

StereoBuffers::StereoBuffers(int32_t frames) {
  for (int c = 0; c < 2; ++c) {
    input[c].assign(static_cast<size_t>(frames), 0.0f);
    output[c].assign(static_cast<size_t>(frames), 0.0f);
    inputs[c] = input[c].data();
    outputs[c] = output[c].data();
  }
}

}  // namespace testhost
