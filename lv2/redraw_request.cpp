/*
 * Compares the parameters that shape the response with the bits kept from the last check, and asks
 * once per check however many changed.
 */
#include "lv2/redraw_request.h"

#include <cstring>

namespace mpc::lv2 {

void RedrawRequest::prepare(const Plugin& plugin, const InlineDisplayQueueDraw* queueDraw) {
  queueDraw_ = queueDraw != nullptr && queueDraw->queueDraw != nullptr ? queueDraw : nullptr;
  // Bits no cell holds (cells keep 0..1), so that the first check differs.
  seen_.assign(queueDraw_ != nullptr ? static_cast<size_t>(plugin.numParameters()) : 0, 0xffffffffu);
}

void RedrawRequest::check(const Plugin& plugin) noexcept {
  bool changed = false;
  for (size_t i = 0; i < seen_.size(); ++i) {
    const int index = static_cast<int>(i);
    if (!plugin.shapesResponse(index)) continue;
    const float value = plugin.getParameterNormalised(index);
    uint32_t bits = 0;
    // Compared as bits, an unchanged NaN equals itself and does not ask every time.
    std::memcpy(&bits, &value, sizeof bits);
    if (bits != seen_[i]) {
      seen_[i] = bits;
      changed = true;
    }
  }
  // Not null here: without a usable feature seen_ is empty and changed stays false.
  if (changed) queueDraw_->queueDraw(queueDraw_->handle);
}

}  // namespace mpc::lv2
