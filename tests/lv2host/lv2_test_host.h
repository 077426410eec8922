// A small LV2 host for tests: opens the built bundle's library with dlopen,
// finds the plug-in through lv2_descriptor and drives one instance through
// the descriptor's callbacks and the state interface, as a real host does.
// Control ports are connected to the host's own values, audio ports to
// whatever buffers each run is given (the same ones for in-place runs).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/inline_display.h"
#include "lv2/port_layout.h"
#include "model/parameter_indices.h"

namespace lv2host {

// The library inside the bundle built in this tree.
inline std::string defaultLibraryPath() { return std::string(QUILLET_LV2_BUNDLE) + "/quillet-eq.so"; }

class Lv2Library {
 public:
  explicit Lv2Library(const std::string& path = defaultLibraryPath());
  ~Lv2Library();
  Lv2Library(const Lv2Library&) = delete;
  Lv2Library& operator=(const Lv2Library&) = delete;

  bool isLoaded() const { return descriptor_ != nullptr; }
  const std::string& error() const { return error_; }
  const LV2_Descriptor* descriptor() const { return descriptor_; }
  // The function the host looks up; null when the library has none.
  using DescriptorFunction = const LV2_Descriptor* (*)(uint32_t);
  DescriptorFunction entry() const { return entry_; }
  const LV2_State_Interface* stateInterface() const;

 private:
  void* handle_ = nullptr;
  DescriptorFunction entry_ = nullptr;
  const LV2_Descriptor* descriptor_ = nullptr;
  std::string error_;
};

// The host's URI map: ids from 1, the same id for the same URI.
class UridMap {
 public:
  UridMap();
  UridMap(const UridMap&) = delete;
  UridMap& operator=(const UridMap&) = delete;
  LV2_URID map(const char* uri);
  const LV2_Feature* feature() const { return &feature_; }

 private:
  static LV2_URID callback(LV2_URID_Map_Handle handle, const char* uri);
  std::map<std::string, LV2_URID> ids_;
  LV2_URID_Map map_;
  LV2_Feature feature_;
};

struct HostOptions {
  bool withMap = true;        // offer urid:map (and with it state)
  int32_t maxBlockLength = 0;  // offer options with bufsz:maxBlockLength when above 0
  bool withQueueDraw = false;  // offer the inline display's queue_draw
};

class Lv2Instance {
 public:
  static constexpr int kNumParameters = quillet::kNumParameters;
  static constexpr uint32_t kNumPorts = mpc::lv2::kNumAudioPorts + kNumParameters;

  Lv2Instance(const Lv2Library& library, double sampleRate, const HostOptions& options = HostOptions());
  ~Lv2Instance();  // cleanup
  Lv2Instance(const Lv2Instance&) = delete;
  Lv2Instance& operator=(const Lv2Instance&) = delete;

  bool isOpen() const { return handle_ != nullptr; }
  void activate();
  void deactivate();
  // Connects the audio ports to these buffers and runs one block.
  void run(float* inLeft, float* inRight, float* outLeft, float* outRight, uint32_t frames);

  // Control port values, by parameter index: plain values, as a host keeps
  // them. Each is written and read whole, as by hosts whose controls move on
  // one thread while another saves the state.
  void set(int parameter, float plain) {
    __atomic_store(&controls_[static_cast<size_t>(parameter)], &plain, __ATOMIC_RELAXED);
  }
  float get(int parameter) const {
    float plain = 0.0f;
    __atomic_load(&controls_[static_cast<size_t>(parameter)], &plain, __ATOMIC_RELAXED);
    return plain;
  }
  // connect_port as the host calls it, with any port number.
  void connect(uint32_t port, void* data);

  // The state interface: save answers the chunk the plug-in stored (empty
  // when it stored none), restore hands bytes back under the chunk's key.
  LV2_State_Status save(std::vector<uint8_t>& chunk);
  LV2_State_Status restore(const std::vector<uint8_t>& chunk, const char* typeUri = nullptr);
  LV2_State_Status restoreNothing();  // a state without our property (a preset)

  // The inline display: render as the host's interface thread calls it (null
  // when the library offers no display), and the redraws run asked for.
  const mpc::lv2::InlineDisplaySurface* render(uint32_t width, uint32_t maxHeight);
  int queueDrawCalls() const { return queueDrawCalls_.load(std::memory_order_acquire); }

 private:
  static LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                uint32_t type, uint32_t flags);
  static const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags);

  const Lv2Library& library_;
  UridMap map_;
  int32_t blockLength_ = 0;
  std::vector<uint8_t> optionsStorage_;
  std::vector<const LV2_Feature*> features_;
  LV2_Feature optionsFeature_{};
  mpc::lv2::InlineDisplayQueueDraw queueDraw_{};
  LV2_Feature queueDrawFeature_{};
  std::atomic<int> queueDrawCalls_{0};  // counted on the audio thread, read on others
  LV2_Handle handle_ = nullptr;
  std::vector<float> controls_;
  // What a state call carries.
  std::vector<uint8_t> stored_;
  uint32_t storedKey_ = 0;
  uint32_t storedType_ = 0;
  const std::vector<uint8_t>* toRetrieve_ = nullptr;
  uint32_t retrieveType_ = 0;
};

}  // namespace lv2host
