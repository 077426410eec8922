#include "lv2/lv2_instance.h"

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
    auto* instance = new Lv2Instance(std::move(plugin));
    instance->readFeatures(features);
    return instance;
  } catch (...) {
    return nullptr;
  }
}

Lv2Instance::Lv2Instance(std::unique_ptr<Plugin> plugin)
    : plugin_(std::move(plugin)),
      controls_(static_cast<size_t>(plugin_->numParameters()), nullptr),
      lastSeen_(controls_.size(), 0) {}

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
  if (index < static_cast<int>(controls_.size())) controls_[static_cast<size_t>(index)] = buffer;
}

// As a VST 2 host's resume: prepare for the rate when not yet prepared (this
// thread may allocate), then reset. The control values the host set before
// activating are the starting point, as values set before a resume are.
void Lv2Instance::activate() noexcept {
  plugin_->resume();
  if (portSync_ != PortSync::kResync) portSync_ = PortSync::kAdopt;
}

void Lv2Instance::run(uint32_t numFrames) noexcept {
  float* outputs[2] = {audio_[kOutputLeft], audio_[kOutputRight]};
  if (outputs[0] == nullptr || outputs[1] == nullptr) return;
  float* inputs[2] = {audio_[kInputLeft], audio_[kInputRight]};

  FlushToZeroScope flushToZero;
  takeControlInputs();
  // Hosts give the frame count as unsigned; the frame counts in signed 32 bits.
  const auto frames = static_cast<int32_t>(numFrames > 0x7fffffffu ? 0x7fffffffu : numFrames);
  plugin_->processBlock(inputs, outputs, frames);
  writeMeters();
  redraw_.check(*plugin_);
}

void Lv2Instance::takeControlInputs() {
  const PortSync sync = portSync_;
  portSync_ = PortSync::kChanges;
  for (size_t i = 0; i < controls_.size(); ++i) {
    const Parameter& parameter = plugin_->parameters[i];
    const float* port = controls_[i];
    if (parameter.meter || port == nullptr) continue;
    const float plain = *port;
    const uint32_t bits = bitsOf(plain);
    if (sync == PortSync::kChanges && bits == lastSeen_[i]) continue;
    lastSeen_[i] = bits;
    // A value that is not a number names no setting: the parameter keeps its own.
    if (sync == PortSync::kResync || std::isnan(plain)) continue;
    plugin_->setParameterNormalised(static_cast<int>(i), parameter.toNormalised(plain));
  }
  if (sync == PortSync::kAdopt) plugin_->resetPending.store(true, std::memory_order_release);
}

void Lv2Instance::writeMeters() {
  for (size_t i = 0; i < controls_.size(); ++i) {
    const Parameter& parameter = plugin_->parameters[i];
    if (parameter.meter && controls_[i] != nullptr) {
      *controls_[i] = parameter.toPlain(plugin_->getParameterNormalised(static_cast<int>(i)));
    }
  }
}

LV2_State_Status Lv2Instance::saveState(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept {
  if (chunkKey_ == 0) return LV2_STATE_ERR_NO_FEATURE;
  try {
    const StateChunk chunk = plugin_->saveState();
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
  if (!plugin_->loadState(static_cast<const uint8_t*>(data), size)) return LV2_STATE_ERR_UNKNOWN;
  // The chunk's values hold over the control values the host had set before:
  // those are taken as seen, and only later changes move a parameter.
  portSync_ = PortSync::kResync;
  return LV2_STATE_SUCCESS;
}

}  // namespace mpc::lv2
