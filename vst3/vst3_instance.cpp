// The component and audio processor faces: lifetime, buses, state and the
// audio block.
#include "vst3/vst3_instance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "shell/flush_to_zero_scope.h"
#include "vst3/class_identity.h"
#include "vst3/text16.h"

namespace mpc::vst3 {

using namespace ::vst3;

namespace {

// A state stream longer than this is no state of ours: it is refused before
// it is read whole.
constexpr int64_t kLongestState = int64_t{1} << 24;

bool readStream(IBStream* stream, std::vector<uint8_t>& bytes) {
  constexpr int32_t kPiece = 4096;
  for (;;) {
    const size_t used = bytes.size();
    if (static_cast<int64_t>(used) > kLongestState) return false;
    bytes.resize(used + kPiece);
    int32_t got = 0;
    if (stream->read(bytes.data() + used, kPiece, &got) != kResultOk || got < 0 || got > kPiece) return false;
    bytes.resize(used + static_cast<size_t>(got));
    if (got == 0) return true;
  }
}

bool writeStream(IBStream* stream, const uint8_t* data, size_t size) {
  while (size > 0) {
    const auto piece = static_cast<int32_t>(std::min<size_t>(size, 1 << 20));
    int32_t written = 0;
    if (stream->write(const_cast<uint8_t*>(data), piece, &written) != kResultOk || written <= 0 ||
        written > piece) {
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool isMainAudioBus(MediaType type, BusDirection dir, int32_t index) {
  return type == kAudio && (dir == kInput || dir == kOutput) && index == 0;
}

}  // namespace

Vst3Instance* Vst3Instance::create() noexcept {
  // Construction allocates (records, cells, engine): running out of memory
  // must reach the host as a refused instance, not as an exception.
  try {
    std::unique_ptr<Plugin> plugin(createPlugin());
    if (plugin == nullptr) return nullptr;
    return new Vst3Instance(std::move(plugin));
  } catch (...) {
    return nullptr;
  }
}

Vst3Instance::Vst3Instance(std::unique_ptr<Plugin> plugin)
    : plugin_(std::move(plugin)),
      echoes_(new std::atomic<float>[static_cast<size_t>(plugin_->numParameters()) + 1]),
      sentMeters_(static_cast<size_t>(plugin_->numParameters()), std::numeric_limits<float>::quiet_NaN()) {
  for (int i = 0; i <= plugin_->numParameters(); ++i) echoes_[static_cast<size_t>(i)].store(NAN);
}

std::atomic<float>& Vst3Instance::echoOf(ParamID id) {
  return echoes_[id == kProgramChangeId ? static_cast<size_t>(plugin_->numParameters()) : id];
}

// Ardour hands every value it sets both to the controller, at once, and to
// the next block's changes. The controller has taken it already, in the order
// the host set it; taking the block's points again would replay a parameter's
// values after a program the host chose later. A queue that ends at the
// value the controller last took for its parameter is that echo, and is left
// alone. Any queue takes the parameter's echo, so that a later queue of a
// host that sets values only through blocks is never mistaken for one.
bool Vst3Instance::isEcho(IParamValueQueue& queue) {
  const ParamID id = queue.getParameterId();
  if (!isControl(id) && id != kProgramChangeId) return false;
  const float echo = echoOf(id).exchange(NAN, std::memory_order_acq_rel);
  const int32_t count = queue.getPointCount();
  int32_t offset = 0;
  double last = 0.0;
  return count > 0 && queue.getPoint(count - 1, offset, last) == kResultOk && static_cast<float>(last) == echo;
}

Vst3Instance::~Vst3Instance() = default;

tresult Vst3Instance::queryInterface(const TUID iid, void** object) {
  return queryInterfaces<IComponent, IAudioProcessor, IEditController, IUnitInfo>(this, iid, object);
}

uint32_t Vst3Instance::addRef() { return references_.add(); }

uint32_t Vst3Instance::release() {
  const uint32_t left = references_.drop();
  if (left == 0) delete this;
  return left;
}

// The host's context offers nothing the plug-in needs.
tresult Vst3Instance::initialize(FUnknown*) { return kResultOk; }
tresult Vst3Instance::terminate() { return kResultOk; }

// No separate controller class: the host finds IEditController on this object.
tresult Vst3Instance::getControllerClassId(TUID) { return kNotImplemented; }
tresult Vst3Instance::setIoMode(int32_t) { return kNotImplemented; }

int32_t Vst3Instance::getBusCount(MediaType type, BusDirection dir) {
  return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult Vst3Instance::getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) {
  if (!isMainAudioBus(type, dir, index)) return kInvalidArgument;
  std::memset(&bus, 0, sizeof bus);
  bus.mediaType = kAudio;
  bus.direction = dir;
  bus.channelCount = dir == kInput ? plugin_->numInputs : plugin_->numOutputs;
  toString128(dir == kInput ? "Input" : "Output", bus.name);
  bus.busType = kMain;
  bus.flags = kDefaultActive;
  return kResultOk;
}

tresult Vst3Instance::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult Vst3Instance::activateBus(MediaType type, BusDirection dir, int32_t index, TBool) {
  return isMainAudioBus(type, dir, index) ? kResultOk : kInvalidArgument;
}

// As a VST 2 host's resume: prepare for the rate and block size when not yet
// prepared (this thread may allocate), then reset.
tresult Vst3Instance::setActive(TBool state) {
  if (state != 0) plugin_->resume();
  return kResultOk;
}

tresult Vst3Instance::setState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  try {
    std::vector<uint8_t> bytes;
    if (!readStream(state, bytes) || !plugin_->loadState(bytes.data(), bytes.size())) return kResultFalse;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kResultOk;
}

tresult Vst3Instance::getState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  try {
    const StateChunk chunk = plugin_->saveState();
    return writeStream(state, chunk.data, chunk.size) ? kResultOk : kResultFalse;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;  // the chunk buffer could not grow
  }
}

// One stereo input bus and one stereo output bus, nothing else.
tresult Vst3Instance::setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                         int32_t numOuts) {
  const bool stereo = numIns == 1 && numOuts == 1 && inputs != nullptr && outputs != nullptr &&
                      inputs[0] == kSpeakerStereo && outputs[0] == kSpeakerStereo;
  return stereo ? kResultTrue : kResultFalse;
}

tresult Vst3Instance::getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arrangement) {
  if (!isMainAudioBus(kAudio, dir, index)) return kInvalidArgument;
  arrangement = kSpeakerStereo;
  return kResultOk;
}

tresult Vst3Instance::canProcessSampleSize(int32_t symbolicSampleSize) {
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32_t Vst3Instance::getLatencySamples() { return static_cast<uint32_t>(std::max(plugin_->initialDelay, 0)); }
uint32_t Vst3Instance::getTailSamples() { return static_cast<uint32_t>(std::max(plugin_->tailSize, 0)); }

// Taken as a VST 2 host's rate and block size: the next activation prepares.
tresult Vst3Instance::setupProcessing(ProcessSetup& setup) {
  if (setup.symbolicSampleSize != kSample32) return kResultFalse;
  plugin_->sampleRate = setup.sampleRate;
  if (setup.maxSamplesPerBlock > 0) plugin_->maxBlockSize = setup.maxSamplesPerBlock;
  plugin_->prepared = false;
  return kResultOk;
}

tresult Vst3Instance::setProcessing(TBool) { return kResultOk; }

tresult Vst3Instance::process(ProcessData& data) {
  if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
  FlushToZeroScope flushToZero;

  // The buses' channels as the frame's tables; a missing channel is null.
  float* inputs[2] = {nullptr, nullptr};
  float* outputs[2] = {nullptr, nullptr};
  if (data.numInputs > 0 && data.inputs != nullptr && data.inputs[0].channelBuffers32 != nullptr) {
    for (int32_t c = 0; c < std::min(data.inputs[0].numChannels, 2); ++c) {
      inputs[c] = data.inputs[0].channelBuffers32[c];
    }
  }
  bool hasOutput = false;
  if (data.numOutputs > 0 && data.outputs != nullptr && data.outputs[0].channelBuffers32 != nullptr) {
    for (int32_t c = 0; c < std::min(data.outputs[0].numChannels, 2); ++c) {
      outputs[c] = data.outputs[0].channelBuffers32[c];
      hasOutput = hasOutput || outputs[c] != nullptr;
    }
    data.outputs[0].silenceFlags = 0;
  }
  // Without an output to write, only the parameters are taken.
  processSlices(data, hasOutput ? data.numSamples : 0, inputs, outputs);
  return kResultOk;
}

// Each input change takes effect at its own offset: the block is rendered in
// slices between the offsets, each as the host could have sent it alone. A
// block without frames (a host flushing parameters) only takes the values.
void Vst3Instance::processSlices(ProcessData& data, int32_t frames, float* const* inputs, float* const* outputs) {
  IParameterChanges* changes = data.inputParameterChanges;
  const int32_t queues = changes != nullptr ? std::max(changes->getParameterCount(), 0) : 0;
  // The next point of each queue. Hosts send one queue per parameter; any
  // beyond those followed here take their values at the block's start.
  constexpr int32_t kFollowed = 64;
  std::array<int32_t, kFollowed> nextPoint{};
  const int32_t followed = std::min(queues, kFollowed);
  bool programChosen = false;

  // Applies the points of the queues [first, last) up to `until` (inclusive)
  // and answers the first offset beyond it, or `limit`. A program at an
  // offset is taken before the other values at that offset, whatever the
  // order of the queues: hosts choose a program and then move controls within
  // one block (Ardour loads a preset and sets values before its next block),
  // and the controls must stay moved.
  auto takeQueues = [&](int32_t first, int32_t last, int32_t until, int32_t limit, bool programs) {
    for (int32_t q = first; q < last; ++q) {
      IParamValueQueue* queue = changes->getParameterData(q);
      if (queue == nullptr) continue;
      const ParamID id = queue->getParameterId();
      if ((id == kProgramChangeId) != programs) continue;
      const int32_t count = queue->getPointCount();
      int32_t point = q < kFollowed ? nextPoint[static_cast<size_t>(q)] : 0;
      for (; point < count; ++point) {
        int32_t offset = 0;
        double value = 0.0;
        if (queue->getPoint(point, offset, value) != kResultOk) continue;
        if (offset > until) {
          limit = std::min(limit, offset);
          break;
        }
        programChosen = takeValue(id, value) || programChosen;
      }
      if (q < kFollowed) nextPoint[static_cast<size_t>(q)] = point;
    }
    return limit;
  };
  auto takePoints = [&](int32_t first, int32_t last, int32_t until, int32_t limit) {
    for (int32_t pass = 0; pass < 2; ++pass) {
      limit = takeQueues(first, last, until, limit, pass == 0);
    }
    return limit;
  };

  for (int32_t q = 0; q < followed; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue != nullptr && isEcho(*queue)) nextPoint[static_cast<size_t>(q)] = queue->getPointCount();
  }
  constexpr int32_t kAll = std::numeric_limits<int32_t>::max();
  takePoints(followed, queues, kAll, kAll);
  for (int32_t start = 0; start < frames;) {
    const int32_t end = takePoints(0, followed, start, frames);
    float* sliceInputs[2] = {inputs[0] != nullptr ? inputs[0] + start : nullptr,
                             inputs[1] != nullptr ? inputs[1] + start : nullptr};
    float* sliceOutputs[2] = {outputs[0] != nullptr ? outputs[0] + start : nullptr,
                              outputs[1] != nullptr ? outputs[1] + start : nullptr};
    plugin_->processBlock(sliceInputs, sliceOutputs, end - start);
    start = end;
  }
  // Points at or beyond the block's end (or every point of a block without
  // frames) hold from here on.
  takePoints(0, followed, kAll, kAll);
  const bool announce = announceControls_.exchange(false, std::memory_order_acq_rel);
  sendOutputChanges(data.outputParameterChanges, programChosen || announce);
}

// The meters that moved, and after a program change every control, so that
// the host's controls follow the program.
void Vst3Instance::sendOutputChanges(IParameterChanges* changes, bool everyControl) {
  if (changes == nullptr) return;
  auto send = [changes](ParamID id, double value) {
    int32_t queueIndex = 0;
    int32_t pointIndex = 0;
    if (IParamValueQueue* queue = changes->addParameterData(id, queueIndex)) queue->addPoint(0, value, pointIndex);
  };
  for (int index = 0; index < plugin_->numParameters(); ++index) {
    const float value = plugin_->getParameterNormalised(index);
    const auto id = static_cast<ParamID>(index);
    if (plugin_->parameters[static_cast<size_t>(index)].meter) {
      float& sent = sentMeters_[static_cast<size_t>(index)];
      if (std::memcmp(&sent, &value, sizeof value) == 0) continue;
      sent = value;
      send(id, value);
    } else if (everyControl) {
      send(id, hostValue(index, value));
    }
  }
  if (everyControl) send(kProgramChangeId, getParamNormalized(kProgramChangeId));
}

}  // namespace mpc::vst3
