// The inline-display extension of Ardour and Mixbus, declared from its public
// description (LV2's headers do not carry it): the plug-in draws a small
// picture of itself into an image the host shows in its mixer strip. The
// host's interface thread calls render(); run() may ask for a redraw through
// the host's queue_draw feature.
#pragma once

#include <cstdint>

#include <lv2/core/lv2.h>

namespace mpc::lv2 {

inline constexpr const char* kInlineDisplayInterfaceUri = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
inline constexpr const char* kInlineDisplayQueueDrawUri = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

extern "C" {

// An image in the layout of cairo's ARGB32 surfaces: 32-bit pixels in native
// byte order, alpha in the top byte, colours premultiplied by alpha; `stride`
// bytes from one row to the next. The plug-in owns `data`, which stays valid
// until the instance is cleaned up.
struct InlineDisplaySurface {
  unsigned char* data;
  int width;
  int height;
  int stride;
};

// extension_data(kInlineDisplayInterfaceUri): draws at `width` pixels wide
// and at most `maxHeight` high; null when there is nothing to show.
struct InlineDisplayInterface {
  InlineDisplaySurface* (*render)(LV2_Handle instance, uint32_t width, uint32_t maxHeight);
};

// The host's feature kInlineDisplayQueueDrawUri: queueDraw(handle) from
// run() asks the host to call render() soon, from its interface thread.
struct InlineDisplayQueueDraw {
  void* handle;
  void (*queueDraw)(void* handle);
};

}  // extern "C"

}  // namespace mpc::lv2
