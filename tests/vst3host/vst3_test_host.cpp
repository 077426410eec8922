/*
 * Loads a VST 3 plug-in library, takes its factory and creates one effect instance from it, then
 * plays the host's part towards that instance. Vst3Library supplies the factory that Vst3Instance
 * builds from, so the library has to outlive its instances. Parameter points queued in
 * inputChanges travel into the next process() call, and the plug-in's replies stay in
 * outputChanges until the call after. State passes through MemoryStream in save() and restore().
 * The host objects answer queryInterface through one shared helper and are never deleted by
 * release(), since their C++ owners hold them.
 */
#include "tests/vst3host/vst3_test_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vst3/text16.h"

namespace vst3host {

using namespace vst3;

namespace {

// Compares the raw identifier bytes, as an interface id is not a terminated string; a null
// candidate matches nothing.
bool sameUid(const char* candidate, const Uid& uid) {
  return candidate != nullptr && std::memcmp(candidate, uid.bytes, sizeof uid.bytes) == 0;
}

// Shared queryInterface body for host objects with a single interface: it accepts that interface's
// id or FUnknown's. A refusal nulls the out pointer, so the caller never keeps a stale one.
template <class Interface>
tresult answerOwn(Interface* self, const TUID iid, void** object) {
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, Interface::iid)) {
    *object = self;
    self->addRef();
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

// Returns null for a null object or a refused interface. A non-null result carries the reference
// taken by queryInterface, which the caller has to release.
template <class Interface>
Interface* askFor(FUnknown* object) {
  void* found = nullptr;
  if (object == nullptr || object->queryInterface(reinterpret_cast<const char*>(Interface::iid.bytes), &found) != kResultOk) {
    return nullptr;
  }
  return static_cast<Interface*>(found);
}

}  // namespace

Vst3Library::Vst3Library(const std::string& path) {
  // RTLD_NOW resolves undefined functions here, so a missing one fails the load and not a later
  // call. RTLD_LOCAL keeps the plug-in's symbols out of the lookup for libraries loaded
  // afterwards.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : "dlopen failed";
    return;
  }
  auto moduleEntry = reinterpret_cast<bool (*)(void*)>(symbol("ModuleEntry"));
  auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(symbol("GetPluginFactory"));
  if (moduleEntry == nullptr || getFactory == nullptr) {
    error_ = "no ModuleEntry or GetPluginFactory";
    return;
  }
  // The module has to be initialized before its factory is requested. Each early return leaves
  // factory_ null, which is what isLoaded() tests.
  if (!moduleEntry(handle_)) {
    error_ = "ModuleEntry refused";
    return;
  }
  factory_ = getFactory();
  if (factory_ == nullptr) error_ = "GetPluginFactory answered null";
}

Vst3Library::~Vst3Library() {
  // The factory's code lives in the library, so it is released before ModuleExit and before
  // dlclose unmaps it.
  if (factory_ != nullptr) factory_->release();
  if (handle_ == nullptr) return;
  if (auto moduleExit = reinterpret_cast<bool (*)()>(symbol("ModuleExit"))) moduleExit();
  dlclose(handle_);
}

IPluginFactory2* Vst3Library::factory2() const { return askFor<IPluginFactory2>(factory_); }

void* Vst3Library::symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

tresult MemoryStream::queryInterface(const TUID iid, void** object) { return answerOwn<IBStream>(this, iid, object); }

tresult MemoryStream::read(void* buffer, int32_t numBytes, int32_t* numBytesRead) {
  if (numBytes < 0 || buffer == nullptr) return kInvalidArgument;
  // position_ never passes the end, because seek() rejects such targets and write() grows the
  // storage, so this subtraction cannot wrap. With 10 bytes and position 8, a read of 4 yields 2
  // and still answers kResultOk; callers detect the end from numBytesRead.
  const size_t count = std::min(static_cast<size_t>(numBytes), bytes_.size() - position_);
  // An empty stream has no storage to copy from (memcpy takes no null source,
  // not even for no bytes).
  if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  if (numBytesRead != nullptr) *numBytesRead = static_cast<int32_t>(count);
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
  if (numBytes < 0 || buffer == nullptr) return kInvalidArgument;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // Overwrites in place and grows only past the end: with 10 bytes and position 8, writing 4
  // resizes to 12.
  if (position_ + static_cast<size_t>(numBytes) > bytes_.size()) bytes_.resize(position_ + static_cast<size_t>(numBytes));
  if (numBytes > 0) std::memcpy(bytes_.data() + position_, bytes, static_cast<size_t>(numBytes));
  position_ += static_cast<size_t>(numBytes);
  if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult MemoryStream::seek(int64_t pos, int32_t mode, int64_t* result) {
  // Any mode other than set or current counts from the end, so pos -4 on 10 bytes lands at 6.
  const int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64_t>(position_)
                                                                     : static_cast<int64_t>(bytes_.size());
  const int64_t target = base + pos;
  // The end itself is a valid target: a read there gives 0 bytes and a write appends. A rejected
  // seek leaves the position alone.
  if (target < 0 || target > static_cast<int64_t>(bytes_.size())) return kInvalidArgument;
  position_ = static_cast<size_t>(target);
  if (result != nullptr) *result = target;
  return kResultOk;
}

tresult MemoryStream::tell(int64_t* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = static_cast<int64_t>(position_);
  return kResultOk;
}

tresult ValueQueue::queryInterface(const TUID iid, void** object) { return answerOwn<IParamValueQueue>(this, iid, object); }

tresult ValueQueue::getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= count) return kInvalidArgument;
  sampleOffset = offsets[index];
  value = values[index];
  return kResultOk;
}

// Points are appended in call order, not sorted by offset, and index receives the new point's
// place. The 65th point is refused.
tresult ValueQueue::addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) {
  if (count >= kCapacity) return kOutOfMemory;
  offsets[count] = sampleOffset;
  values[count] = value;
  index = count++;
  return kResultOk;
}

tresult ParameterChanges::queryInterface(const TUID iid, void** object) {
  return answerOwn<IParameterChanges>(this, iid, object);
}

IParamValueQueue* ParameterChanges::getParameterData(int32_t index) {
  return index >= 0 && index < count_ ? &queues_[index] : nullptr;
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32_t& index) {
  // Keeps one queue per parameter: a known id gets its existing queue back with its points intact.
  for (int32_t q = 0; q < count_; ++q) {
    if (queues_[q].id == id) {
      index = q;
      return &queues_[q];
    }
  }
  if (count_ >= kCapacity) return nullptr;
  queues_[count_].id = id;
  // clear() resets only the number of queues, so a reused slot still holds its old points until
  // its count is zeroed here.
  queues_[count_].count = 0;
  index = count_;
  return &queues_[count_++];
}

void ParameterChanges::add(ParamID id, int32_t offset, double value) {
  int32_t index = 0;
  // The same index variable serves first for the queue and then for the point. When either is
  // full, the point is dropped silently.
  if (IParamValueQueue* queue = addParameterData(id, index)) queue->addPoint(offset, value, index);
}

// The last point is the one added most recently, whatever its offset. NaN compares unequal even to
// itself, so test for it with std::isnan.
double ParameterChanges::last(ParamID id) const {
  for (int32_t q = 0; q < count_; ++q) {
    if (queues_[q].id == id && queues_[q].count > 0) return queues_[q].values[queues_[q].count - 1];
  }
  return NAN;
}

tresult ComponentHandler::queryInterface(const TUID iid, void** object) {
  return answerOwn<IComponentHandler>(this, iid, object);
}

Vst3Instance::Vst3Instance(IPluginFactory* factory) {
  if (factory == nullptr) return;
  // Find the audio effect class, as hosts do, rather than trusting its index.
  PClassInfo info{};
  for (int32_t i = 0; i < factory->countClasses(); ++i) {
    if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, "Audio Module Class") == 0) {
      break;
    }
  }
  void* object = nullptr;
  if (factory->createInstance(info.cid, asTuid(IComponent::iid), &object) != kResultOk) return;
  component = static_cast<IComponent*>(object);
  // The other interfaces are queried from the component itself, so one object plays every role and
  // a single initialize() and terminate() cover it. Each non-null pointer holds its own reference,
  // released in the destructor.
  processor = askFor<IAudioProcessor>(component);
  controller = askFor<IEditController>(component);
  units = askFor<IUnitInfo>(component);
  component->initialize(nullptr);
  if (controller != nullptr) controller->setComponentHandler(&handler);
}

Vst3Instance::~Vst3Instance() {
  if (component == nullptr) return;
  stop();
  // The handler is a member of this instance, so the plug-in is told to let go of it before it is
  // destroyed.
  if (controller != nullptr) controller->setComponentHandler(nullptr);
  component->terminate();
  for (FUnknown* face : {static_cast<FUnknown*>(units), static_cast<FUnknown*>(controller),
                         static_cast<FUnknown*>(processor), static_cast<FUnknown*>(component)}) {
    if (face != nullptr) face->release();
  }
}

// Needs an instance for which isOpen() is true. Arrangement and setup come before activation,
// since VST 3 expects them while the component is inactive.
void Vst3Instance::start(double sampleRate, int32_t maxBlock) {
  SpeakerArrangement in = kSpeakerStereo;
  SpeakerArrangement out = kSpeakerStereo;
  processor->setBusArrangements(&in, 1, &out, 1);
  ProcessSetup setup{processMode, kSample32, maxBlock, sampleRate};
  processor->setupProcessing(setup);
  component->setActive(1);
  processor->setProcessing(1);
  started_ = true;
}

void Vst3Instance::stop() {
  // Makes a second stop() harmless, so the destructor can call it whether or not processing ever
  // started.
  if (!started_) return;
  processor->setProcessing(0);
  component->setActive(0);
  started_ = false;
}

tresult Vst3Instance::process(float* inLeft, float* inRight, float* outLeft, float* outRight, int32_t frames) {
  float* inputs[2] = {inLeft, inRight};
  float* outputs[2] = {outLeft, outRight};
  AudioBusBuffers inBus{};
  inBus.numChannels = 2;
  inBus.channelBuffers32 = inputs;
  AudioBusBuffers outBus{};
  outBus.numChannels = 2;
  outBus.channelBuffers32 = outputs;
  ProcessData data{};
  data.processMode = processMode;
  data.symbolicSampleSize = kSample32;
  data.numSamples = frames;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = &inputChanges;
  data.outputParameterChanges = &outputChanges;
  // Cleared before the call, so that afterwards outputChanges holds this block's replies alone.
  outputChanges.clear();
  const tresult result = processor->process(data);
  // Cleared after the call, so each queued point is delivered to one block only.
  inputChanges.clear();
  return result;
}

std::string Vst3Instance::text(ParamID id, double value) {
  String128 string{};
  if (controller->getParamStringByValue(id, value, string) != kResultOk) return "<refused>";
  return mpc::vst3::fromString128(string);
}

tresult Vst3Instance::save(std::vector<uint8_t>& bytes) {
  MemoryStream stream;
  const tresult result = component->getState(&stream);
  // The caller's bytes are replaced even when getState fails, so check the result before using
  // them.
  bytes = stream.bytes();
  return result;
}

tresult Vst3Instance::restore(const std::vector<uint8_t>& bytes) {
  // Each stream copies the bytes and starts at position 0; reading the component's stream moves
  // its position, so the controller gets a fresh one.
  MemoryStream stream(bytes);
  const tresult result = component->setState(&stream);
  // A host hands the controller the component's state after it.
  MemoryStream again(bytes);
  if (result == kResultOk) controller->setComponentState(&again);
  return result;
}

}  // namespace vst3host
