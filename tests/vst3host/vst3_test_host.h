// A small VST 3 host for tests: opens the built bundle's library with dlopen,
// creates the plug-in through GetPluginFactory and drives one instance
// through the interfaces it answers, as a real host does. The host's side of
// the conversation (streams, parameter changes, the component handler) are
// small objects of its own; the parameter changes hold a fixed number of
// points, so that a block allocates nothing on the host's side either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst3/vst3_interfaces.h"

namespace vst3host {

// The library inside the bundle built in this tree.
inline std::string defaultLibraryPath() { return QUILLET_VST3_LIBRARY; }

class Vst3Library {
 public:
  explicit Vst3Library(const std::string& path = defaultLibraryPath());
  ~Vst3Library();  // ModuleExit, then dlclose
  Vst3Library(const Vst3Library&) = delete;
  Vst3Library& operator=(const Vst3Library&) = delete;

  bool isLoaded() const { return factory_ != nullptr; }
  const std::string& error() const { return error_; }
  vst3::IPluginFactory* factory() const { return factory_; }
  // The factory's second version, or null.
  vst3::IPluginFactory2* factory2() const;
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  vst3::IPluginFactory* factory_ = nullptr;
  std::string error_;
};

// A stream over bytes in memory, as hosts hand for states.
class MemoryStream final : public vst3::IBStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  vst3::tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override;
  vst3::tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override;
  vst3::tresult seek(int64_t pos, int32_t mode, int64_t* result) override;
  vst3::tresult tell(int64_t* pos) override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

// One parameter's points within a block.
class ValueQueue final : public vst3::IParamValueQueue {
 public:
  static constexpr int kCapacity = 64;
  vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  vst3::ParamID getParameterId() override { return id; }
  int32_t getPointCount() override { return count; }
  vst3::tresult getPoint(int32_t index, int32_t& sampleOffset, vst3::ParamValue& value) override;
  vst3::tresult addPoint(int32_t sampleOffset, vst3::ParamValue value, int32_t& index) override;

  vst3::ParamID id = 0;
  int32_t count = 0;
  int32_t offsets[kCapacity] = {};
  double values[kCapacity] = {};
};

class ParameterChanges final : public vst3::IParameterChanges {
 public:
  static constexpr int kCapacity = 64;
  vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  int32_t getParameterCount() override { return count_; }
  vst3::IParamValueQueue* getParameterData(int32_t index) override;
  vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, int32_t& index) override;

  void clear() { count_ = 0; }
  // A point at `offset`, in the queue of its parameter.
  void add(vst3::ParamID id, int32_t offset, double value);
  // The last value the plug-in sent for the parameter, or NaN.
  double last(vst3::ParamID id) const;

 private:
  ValueQueue queues_[kCapacity];
  int32_t count_ = 0;
};

// Records what the plug-in tells the host.
class ComponentHandler final : public vst3::IComponentHandler {
 public:
  vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
  uint32_t addRef() override { return ++references; }
  uint32_t release() override { return --references; }
  vst3::tresult beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
  vst3::tresult performEdit(vst3::ParamID, vst3::ParamValue) override { return vst3::kResultOk; }
  vst3::tresult endEdit(vst3::ParamID) override { return vst3::kResultOk; }
  vst3::tresult restartComponent(int32_t flags) override {
    restartFlags.push_back(flags);
    return vst3::kResultOk;
  }

  uint32_t references = 0;
  std::vector<int32_t> restartFlags;
};

// One plug-in instance with its faces. The host's usual order: create,
// initialize, setupProcessing, setActive(true), setProcessing(true), blocks,
// and the reverse on the way out (the destructor).
class Vst3Instance {
 public:
  static constexpr int kNumParameters = 21;

  explicit Vst3Instance(const Vst3Library& library) : Vst3Instance(library.factory()) {}
  // From a factory at hand (a fuzzer links the plug-in in).
  explicit Vst3Instance(vst3::IPluginFactory* factory);
  ~Vst3Instance();
  Vst3Instance(const Vst3Instance&) = delete;
  Vst3Instance& operator=(const Vst3Instance&) = delete;

  bool isOpen() const { return component != nullptr && processor != nullptr && controller != nullptr; }
  // setupProcessing, then setActive(true) and setProcessing(true).
  void start(double sampleRate, int32_t maxBlock);
  void stop();  // setProcessing(false), setActive(false)

  // One block through process(): the input changes given, the output changes
  // kept in `outputChanges`.
  vst3::tresult process(float* inLeft, float* inRight, float* outLeft, float* outRight, int32_t frames);

  // The controller's value of a parameter, and a value set through it.
  double get(vst3::ParamID id) { return controller->getParamNormalized(id); }
  vst3::tresult set(vst3::ParamID id, double value) { return controller->setParamNormalized(id, value); }
  std::string text(vst3::ParamID id, double value);

  // The component's state (what a host saves), and a state handed back.
  vst3::tresult save(std::vector<uint8_t>& bytes);
  vst3::tresult restore(const std::vector<uint8_t>& bytes);

  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;
  vst3::IUnitInfo* units = nullptr;
  ComponentHandler handler;
  ParameterChanges inputChanges;
  ParameterChanges outputChanges;
  int32_t processMode = vst3::kRealtime;

 private:
  bool started_ = false;
};

// A class identifier, for the factory's calls.
inline const char* asTuid(const vst3::Uid& uid) { return reinterpret_cast<const char*>(uid.bytes); }

}  // namespace vst3host
