#include "lv2/lv2_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include "lv2/bundle_identity.h"
#include "lv2/port_layout.h"
#include "shell/flush_to_zero_scope.h"

namespace mpc::lv2 {
namespace {

uint32_t bitsOf(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A host may write a control port from one thread while another reads it
// (a save during run): each value is read whole.
float portValue(const float* port) {
  float value = 0.0f;
  __atomic_load(port, &value, __ATOMIC_RELAXED);
  return value;
}

// A port carries a plain value. One between two positions of a choice takes
// the nearest, as hosts show it, so that what is shown, heard and saved is
// the same position.
float normalisedOfPort(const Parameter& parameter, float plain) {
  if (parameter.kind == ParameterKind::Choice || parameter.kind == ParameterKind::Stepped) {
    plain = std::round(plain);
  }
  return parameter.toNormalised(plain);
}

// The spare output's length: the longest block the host announced, and no
// less than blocks hosts commonly run without announcing them.
size_t spareFramesFor(int32_t maxBlockSize) {
  constexpr int32_t kCommonBlock = 4096;
  return static_cast<size_t>(std::max(maxBlockSize, kCommonBlock));
}

const void* featureData(const LV2_Feature* const* features, const char* uri) {
  for (; features != nullptr && *features != nullptr; ++features) {
    if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
  }
  return nullptr;
}

}  // namespace

Lv2Instance* Lv2Instance::create(double sampleRate, const LV2_Feature* const* features) noexcept {
  // Construction allocates (records, cells, engine): running out of memory
  // must reach the host as a refused instance, not as an exception.
  try {
    std::unique_ptr<Plugin> plugin(createPlugin());
    if (plugin == nullptr) return nullptr;
    plugin->sampleRate = sampleRate;
    std::unique_ptr<Lv2Instance> instance(new Lv2Instance(std::move(plugin)));
    instance->readFeatures(features);
    instance->spareOutput_.resize(spareFramesFor(instance->plugin_->maxBlockSize));
    return instance.release();
  } catch (...) {
    return nullptr;
  }
}

Lv2Instance::Lv2Instance(std::unique_ptr<Plugin> plugin)
    : plugin_(std::move(plugin)),
      controls_(static_cast<size_t>(plugin_->numParameters())),
      accounted_(controls_.size()),
      saveValues_(controls_.size()) {
  for (std::atomic<float*>& control : controls_) control.store(nullptr, std::memory_order_relaxed);
  noteControlInputs();
}

void Lv2Instance::readFeatures(const LV2_Feature* const* features) {
  const void* queueDraw = featureData(features, kInlineDisplayQueueDrawUri);
  redraw_.prepare(*plugin_, static_cast<const InlineDisplayQueueDraw*>(queueDraw));
  if (const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map))) {
    chunkKey_ = map->map(map->handle, kChunkUri);
    chunkType_ = map->map(map->handle, LV2_ATOM__Chunk);
    // The block size the host promises, when it says: prepare sizes the
    // plug-in's buffers for it. Without it the plug-in starts from its own
    // size and takes longer blocks as they come.
    const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    const LV2_URID maxLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalLength = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    for (; options != nullptr && options->key != 0; ++options) {
      if ((options->key == maxLength || options->key == nominalLength) && options->type == intType &&
          options->size == sizeof(int32_t) && options->value != nullptr) {
        const int32_t frames = *static_cast<const int32_t*>(options->value);
        if (frames > 0 && (options->key == maxLength || frames > plugin_->maxBlockSize)) {
          plugin_->maxBlockSize = frames;
        }
      }
    }
  }
}

void Lv2Instance::connectPort(uint32_t port, void* data) noexcept {
  auto* buffer = static_cast<float*>(data);
  if (port < kNumAudioPorts) {
    audio_[port] = buffer;
    return;
  }
  const int index = parameterOfPort(port);
  if (index >= 0 && static_cast<size_t>(index) < controls_.size()) {
    controls_[static_cast<size_t>(index)].store(buffer, std::memory_order_release);
  }
}

// As a VST 2 host's resume: prepare for the rate when not yet prepared (this
// thread may allocate), then reset. Control values the host changed while the
// instance was inactive are the starting point, as values set before a
// resume are; values it did not change are no new setting.
void Lv2Instance::activate() noexcept {
  plugin_->resume();
  startingPoint_ = true;
  if (spareOutput_.size() < spareFramesFor(plugin_->maxBlockSize)) {
    try {
      spareOutput_.resize(spareFramesFor(plugin_->maxBlockSize));
    } catch (...) {
      // Keeps the smaller buffer: longer blocks go through it in pieces.
    }
  }
}

void Lv2Instance::run(uint32_t numFrames) noexcept {
  float* outputs[2] = {audio_[kOutputLeft], audio_[kOutputRight]};
  if (outputs[0] == nullptr && outputs[1] == nullptr) return;
  float* inputs[2] = {audio_[kInputLeft], audio_[kInputRight]};

  FlushToZeroScope flushToZero;
  takeControlInputs();
  // Hosts give the frame count as unsigned; the frame counts in signed 32 bits.
  const auto frames = static_cast<int32_t>(numFrames > 0x7fffffffu ? 0x7fffffffu : numFrames);
  processBlock(inputs, outputs, frames);
  writeMeters();
  redraw_.check(*plugin_);
}

// Hosts must connect every port, but one that leaves an output unconnected
// still hears the other: the missing one writes into the spare buffer (in
// pieces of its length, should a block be longer), so that the connected
// channel is processed as in stereo.
void Lv2Instance::processBlock(float** inputs, float** outputs, int32_t frames) {
  if (outputs[0] != nullptr && outputs[1] != nullptr) {
    plugin_->processBlock(inputs, outputs, frames);
    return;
  }
  const auto spare = static_cast<int32_t>(spareOutput_.size());
  if (spare == 0) return;
  for (int32_t offset = 0; offset < frames; offset += spare) {
    float* pieceInputs[2];
    float* pieceOutputs[2];
    for (int c = 0; c < 2; ++c) {
      pieceInputs[c] = inputs[c] != nullptr ? inputs[c] + offset : nullptr;
      pieceOutputs[c] = outputs[c] != nullptr ? outputs[c] + offset : spareOutput_.data();
    }
    plugin_->processBlock(pieceInputs, pieceOutputs, std::min(spare, frames - offset));
  }
}

bool Lv2Instance::newValueOn(size_t index, float& plain) const {
  const float* port = controls_[index].load(std::memory_order_acquire);
  if (port == nullptr || plugin_->parameters[index].meter) return false;
  plain = portValue(port);
  return bitsOf(plain) != accounted_[index].load(std::memory_order_acquire);
}

void Lv2Instance::takeControlInputs() {
  for (size_t i = 0; i < controls_.size(); ++i) {
    float plain = 0.0f;
    if (!newValueOn(i, plain)) continue;
    // A value that is not a number names no setting: the parameter keeps its own.
    if (!std::isnan(plain)) {
      plugin_->setParameterNormalised(static_cast<int>(i), normalisedOfPort(plugin_->parameters[i], plain));
    }
    accounted_[i].store(bitsOf(plain), std::memory_order_release);
  }
  if (startingPoint_) plugin_->resetPending.store(true, std::memory_order_release);
  startingPoint_ = false;
}

void Lv2Instance::noteControlInputs() {
  for (size_t i = 0; i < controls_.size(); ++i) {
    const Parameter& parameter = plugin_->parameters[i];
    const float* port = controls_[i].load(std::memory_order_acquire);
    // A port not connected yet counts as holding the parameter's own value:
    // the value the host puts there later is a setting only if it differs.
    const float plain = port != nullptr ? portValue(port)
                                        : parameter.toPlain(plugin_->getParameterNormalised(static_cast<int>(i)));
    accounted_[i].store(bitsOf(plain), std::memory_order_release);
  }
}

void Lv2Instance::writeMeters() {
  for (size_t i = 0; i < controls_.size(); ++i) {
    const Parameter& parameter = plugin_->parameters[i];
    float* port = controls_[i].load(std::memory_order_relaxed);
    if (parameter.meter && port != nullptr) {
      *port = parameter.toPlain(plugin_->getParameterNormalised(static_cast<int>(i)));
    }
  }
}

// What the host shows is what is saved: a control input changed since the
// last run is saved with its new value, which the next run takes.
LV2_State_Status Lv2Instance::saveState(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept {
  if (chunkKey_ == 0) return LV2_STATE_ERR_NO_FEATURE;
  for (size_t i = 0; i < controls_.size(); ++i) {
    float plain = 0.0f;
    // The cell is read after the port's accounted value, so a run taking the
    // port meanwhile leaves a cell at least as new.
    const bool pending = newValueOn(i, plain) && !std::isnan(plain);
    saveValues_[i] = pending ? normalisedOfPort(plugin_->parameters[i], plain)
                             : plugin_->getParameterNormalised(static_cast<int>(i));
  }
  try {
    const StateChunk chunk = plugin_->saveState(saveValues_);
    return store(handle, chunkKey_, chunk.data, chunk.size, chunkType_,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;  // the chunk buffer could not grow
  }
}

LV2_State_Status Lv2Instance::restoreState(LV2_State_Retrieve_Function retrieve,
                                           LV2_State_Handle handle) noexcept {
  if (chunkKey_ == 0) return LV2_STATE_ERR_NO_FEATURE;
  size_t size = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  const void* data = retrieve(handle, chunkKey_, &size, &type, &flags);
  // A preset holds only port values: there is nothing of ours to restore.
  if (data == nullptr) return LV2_STATE_SUCCESS;
  if (type != chunkType_) return LV2_STATE_ERR_BAD_TYPE;
  // A refused chunk changes nothing, the ports' standing included.
  if (!plugin_->loadState(static_cast<const uint8_t*>(data), size)) return LV2_STATE_ERR_UNKNOWN;
  // The restored values hold over what the ports hold now: those values are
  // stale, and only a port the host changes afterwards moves its parameter.
  noteControlInputs();
  return LV2_STATE_SUCCESS;
}

}  // namespace mpc::lv2
