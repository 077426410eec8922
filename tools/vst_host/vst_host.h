// The host side of VST 2, shared by every program here that drives a plug-in
// (the test host, the fuzzers, the benchmarks and quillet): opening a plug-in
// library, creating an instance through its entry point with a callback that
// reaches the host object, and the calls a host makes into the record. Each
// host answers the plug-in's questions in its own way (answer()).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/vst2.h"

namespace vsthost {

using PluginEntry = AEffect* (*)(audioMasterCallback);

// A plug-in's shared library, open while the object lives (or for good after
// keepLoaded()).
class PluginLibrary {
 public:
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // The library itself could be opened.
  bool isOpen() const { return handle_ != nullptr; }
  // ... and exports VSTPluginMain.
  bool isLoaded() const { return entry_ != nullptr; }
  // What went wrong: the loader's message, or the missing entry point.
  const std::string& error() const { return error_; }
  PluginEntry entry() const { return entry_; }
  // Another exported entry point (very old plug-ins call theirs "main").
  PluginEntry entryNamed(const char* name) const;
  // Leaves the code mapped when this object goes: some plug-ins leave threads
  // or atexit handlers behind that must not outlive their code.
  void keepLoaded() { keepLoaded_ = true; }

 private:
  void* handle_ = nullptr;
  PluginEntry entry_ = nullptr;
  std::string error_;
  bool keepLoaded_ = false;
};

// One plug-in instance, as its host sees it.
class Host {
 public:
  Host() = default;
  // Forgets a record still open without calling into it: a derived host
  // closes its instance in its own destructor, while it can still answer.
  virtual ~Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Creates an instance through the entry point, closing the previous one;
  // without a callback the plug-in gets a null one. Answers the record as the
  // entry point gave it (null: refused); one without the VST magic is not
  // kept, effect() stays null.
  AEffect* open(PluginEntry entry, bool withCallback = true);
  // effClose, when an instance is open.
  void close();
  AEffect* effect() const { return effect_; }

  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) const;
  // A text opcode (names, labels, displays), read through a buffer far larger
  // than any limit of the interface: a plug-in that overruns the published
  // sizes still leaves a terminated text.
  std::string text(int32_t opcode, int32_t index = 0) const;
  void setParameter(int32_t index, float value) const;
  float getParameter(int32_t index) const;
  void processReplacing(float** inputs, float** outputs, int32_t numFrames) const;
  // A copy of the state chunk (empty when the plug-in gives none).
  std::vector<uint8_t> getChunk() const;
  intptr_t setChunk(const std::vector<uint8_t>& bytes) const;

 protected:
  // The host's answer to a call from its plug-in. effect is null while the
  // plug-in is being created (its record does not exist yet).
  virtual intptr_t answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                          float opt) = 0;

 private:
  static intptr_t callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                           float opt);

  AEffect* effect_ = nullptr;
};

// Writes a host's text answer (vendor, product) into the plug-in's buffer of
// the published 64 bytes; 1 when written.
intptr_t answerText(void* destination, const char* text);

// Stereo audio buffers with the channel pointer arrays a host passes, each
// channel `frames` long.
struct StereoBuffers {
  explicit StereoBuffers(int32_t frames);
  std::vector<float> input[2];
  std::vector<float> output[2];
  float* inputs[2];
  float* outputs[2];
};

}  // namespace vsthost
