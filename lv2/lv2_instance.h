// One plug-in instance as an LV2 host sees it: the host's port buffers around
// an mpc::Plugin. Control inputs carry plain values (dB, a choice's index, 0 or
// 1); the instance turns each changed value into the normalised value of the
// parameter's cell, runs the plug-in's own audio frame, and copies the meters'
// cells back out as plain values.
//
// Who wins: the last thing that set a value, per parameter. A control input
// counts as a setting only when its value differs from the one the instance
// last accounted for on that port (taken from it, or found there when a state
// was restored); a port still holding that value is stale and changes nothing,
// whether at a run, a save or a re-activation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/inline_display.h"
#include "lv2/redraw_request.h"
#include "lv2/response_display.h"
#include "shell/plugin.h"

namespace mpc::lv2 {

class Lv2Instance {
 public:
  // Null when the plug-in cannot be built (out of memory).
  static Lv2Instance* create(double sampleRate, const LV2_Feature* const* features) noexcept;

  void connectPort(uint32_t port, void* data) noexcept;
  void activate() noexcept;
  void run(uint32_t numFrames) noexcept;

  // May run on another thread during run(), as LV2 allows: it only reads.
  LV2_State_Status saveState(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept;
  LV2_State_Status restoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept;

  // The inline display, drawn on the host's interface thread.
  InlineDisplaySurface* renderDisplay(uint32_t width, uint32_t maxHeight) noexcept {
    return display_.render(*plugin_, width, maxHeight);
  }

 private:
  explicit Lv2Instance(std::unique_ptr<Plugin> plugin);
  void readFeatures(const LV2_Feature* const* features);
  // The control inputs whose values are new settings, into the cells.
  void takeControlInputs();
  // True, with the port's value, when control input `index` holds a value
  // other than the one last accounted for there (a NaN among them, which
  // names no setting).
  bool newValueOn(size_t index, float& plain) const;
  // Notes every control input's present value as accounted for.
  void noteControlInputs();
  void processBlock(float** inputs, float** outputs, int32_t frames);
  void writeMeters();

  std::unique_ptr<Plugin> plugin_;
  float* audio_[4] = {};
  // One per parameter: the host's buffer. Atomic because the host may connect
  // ports on the audio thread while another thread saves.
  std::vector<std::atomic<float*>> controls_;
  // Bits of the value last accounted for on each control input.
  std::vector<std::atomic<uint32_t>> accounted_;
  // The first run after activation starts from its values (a reset, no glide).
  bool startingPoint_ = true;
  std::vector<float> saveValues_;   // the values a save writes, one per parameter
  std::vector<float> spareOutput_;  // stands in for an output the host left unconnected
  LV2_URID chunkKey_ = 0;           // 0: the host maps no URIs, no state
  LV2_URID chunkType_ = 0;
  RedrawRequest redraw_;     // audio thread
  ResponseDisplay display_;  // the host's interface thread
};

}  // namespace mpc::lv2
