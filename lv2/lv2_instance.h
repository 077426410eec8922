// One plug-in instance as an LV2 host sees it: the host's port buffers around
// an mpc::Plugin. Control inputs carry plain values (dB, a choice's index, 0 or
// 1); the instance turns each changed value into the normalised value of the
// parameter's cell, runs the plug-in's own audio frame, and copies the meters'
// cells back out as plain values.
#pragma once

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

  LV2_State_Status saveState(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept;
  LV2_State_Status restoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept;

  // The inline display, drawn on the host's interface thread.
  InlineDisplaySurface* renderDisplay(uint32_t width, uint32_t maxHeight) noexcept {
    return display_.render(*plugin_, width, maxHeight);
  }

 private:
  // What the next run does with the control inputs before its block.
  enum class PortSync {
    kChanges,  // a value that differs from the one last seen is a parameter change
    kAdopt,    // every value is the starting point: taken, then a reset (no glide)
    kResync,   // a restored state holds: the values are only noted as seen
  };

  explicit Lv2Instance(std::unique_ptr<Plugin> plugin);
  void readFeatures(const LV2_Feature* const* features);
  void takeControlInputs();
  void writeMeters();

  std::unique_ptr<Plugin> plugin_;
  float* audio_[4] = {};
  std::vector<float*> controls_;        // one per parameter: the host's buffer
  std::vector<uint32_t> lastSeen_;      // bits of the value last taken from each input
  PortSync portSync_ = PortSync::kAdopt;
  LV2_URID chunkKey_ = 0;               // 0: the host maps no URIs, no state
  LV2_URID chunkType_ = 0;
  RedrawRequest redraw_;     // audio thread
  ResponseDisplay display_;  // the host's interface thread
};

}  // namespace mpc::lv2
