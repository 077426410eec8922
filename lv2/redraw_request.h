// Asks the host to draw the inline display again when a value the picture
// shows has changed: checked at the end of each run on the audio thread, so
// it allocates nothing, takes no lock and only reads the parameter cells.
#pragma once

#include <cstdint>
#include <vector>

#include "lv2/inline_display.h"
#include "shell/plugin.h"

namespace mpc::lv2 {

class RedrawRequest {
 public:
  // Takes the host's queue_draw feature (null: the host asks for no redraws)
  // and sizes the values kept; allocates, so only at instantiation.
  void prepare(const Plugin& plugin, const InlineDisplayQueueDraw* queueDraw);

  // Asks the host for a redraw when a value that shapes the response, or its
  // bypass, differs from the last one seen here; the first check always asks.
  void check(const Plugin& plugin) noexcept;

 private:
  const InlineDisplayQueueDraw* queueDraw_ = nullptr;
  std::vector<uint32_t> seen_;  // bits of each parameter's value at the last check
};

}  // namespace mpc::lv2
