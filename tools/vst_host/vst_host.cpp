/*
 * Loads a plug-in library, creates an instance through its entry point and passes calls in both
 * directions. Host::open obtains the record and stores the host in its user field; from then on
 * the static callback finds the host through that field, and during creation through a
 * thread-local pointer. The calls into the plug-in go through the stored record without checking
 * it, so they need a successful open first and are not allowed after close. The library has to
 * stay loaded for as long as an instance made from it is in use.
 */
#include "tools/vst_host/vst_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace vsthost {
namespace {

// The host whose plug-in is being created: during VSTPluginMain the plug-in
// may call back before its record exists, so the record cannot lead to it.
thread_local Host* openingHost = nullptr;

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) {
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a call; RTLD_LOCAL
  // keeps the plug-in's symbols from being used to resolve those of libraries loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* message = dlerror();
    error_ = message != nullptr ? message : "cannot open " + path;
    return;
  }
  entry_ = entryNamed("VSTPluginMain");
  // The handle stays open without this entry point, so isOpen is true, isLoaded is false, and
  // entryNamed can still look for another.
  if (entry_ == nullptr) error_ = "no VSTPluginMain in " + path;
}

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr && !keepLoaded_) dlclose(handle_);
}

PluginEntry PluginLibrary::entryNamed(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<PluginEntry>(dlsym(handle_, name));
}

AEffect* Host::open(PluginEntry entry, bool withCallback) {
  close();
  if (entry == nullptr) return nullptr;
  // Being thread-local, this lets hosts on different threads create plug-ins at the same time
  // without taking each other's callbacks.
  openingHost = this;
  AEffect* effect = entry(withCallback ? &Host::callback : nullptr);
  openingHost = nullptr;
  // Only a real record is kept and called; user is the record's field for
  // the host, how the callback finds this object.
  if (effect != nullptr && effect->magic == kEffectMagic) {
    effect_ = effect;
    effect_->user = this;
  }
  return effect;
}

void Host::close() {
  if (effect_ == nullptr) return;
  AEffect* effect = effect_;
  // Cleared before the call, so a nested close does nothing. The record's user field still leads
  // here, and the plug-in can call back while it shuts down.
  effect_ = nullptr;
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

intptr_t Host::callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                        float opt) {
  Host* host = effect != nullptr && effect->user != nullptr ? static_cast<Host*>(effect->user)
                                                            : openingHost;
  // With no host to ask, the version is still answered, as 2400 for VST 2.4, because plug-ins
  // commonly refuse to start when it is 0.
  if (host == nullptr) return opcode == audioMasterVersion ? 2400 : 0;
  return host->answer(effect, opcode, index, value, ptr, opt);
}

intptr_t Host::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Host::text(int32_t opcode, int32_t index) const {
  // Zeroed first, so a plug-in that writes nothing gives an empty string.
  char buffer[512] = {};
  dispatch(opcode, index, 0, buffer, 0.0f);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

void Host::setParameter(int32_t index, float value) const { effect_->setParameter(effect_, index, value); }

float Host::getParameter(int32_t index) const { return effect_->getParameter(effect_, index); }

void Host::processReplacing(float** inputs, float** outputs, int32_t numFrames) const {
  effect_->processReplacing(effect_, inputs, outputs, numFrames);
}

std::vector<uint8_t> Host::getChunk() const {
  void* data = nullptr;
  const intptr_t size = dispatch(effGetChunk, 0, 0, &data, 0.0f);
  if (data == nullptr || size <= 0) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The chunk's memory belongs to the plug-in, hence the copy.
  return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t Host::setChunk(const std::vector<uint8_t>& bytes) const {
  return dispatch(effSetChunk, 0, static_cast<intptr_t>(bytes.size()),
                  const_cast<uint8_t*>(bytes.data()), 0.0f);
}

intptr_t answerText(void* destination, const char* text) {
  constexpr size_t kCapacity = 64;  // kVstMaxVendorStrLen and kVstMaxProductStrLen
  if (destination == nullptr) return 0;
  // At most 63 characters are copied, leaving room for the terminator. An empty text still
  // terminates the buffer but returns 0.
  const size_t length = std::min(std::strlen(text), kCapacity - 1);
  std::memcpy(destination, text, length);
  static_cast<char*>(destination)[length] = '\0';
  return length > 0 ? 1 : 0;
}

StereoBuffers::StereoBuffers(int32_t frames) {
  // A negative count gives empty channels instead of a huge size. The channel pointers are taken
  // after sizing, and resizing a vector later would leave its pointer stale.
  const size_t size = frames > 0 ? static_cast<size_t>(frames) : 0;
  for (int c = 0; c < 2; ++c) {
    input[c].assign(size, 0.0f);
    output[c].assign(size, 0.0f);
    inputs[c] = input[c].data();
    outputs[c] = output[c].data();
  }
}

}  // namespace vsthost
