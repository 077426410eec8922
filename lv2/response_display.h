// The inline display's picture: the magnitude response of the current
// settings from 20 Hz to 20 kHz on a logarithmic axis, +-20 dB high, over a
// faint 0 dB line and decade lines; dimmed while EQ In or Power keeps the
// curve out of what is heard. Drawn on the host's interface thread from the
// parameter cells and the constant tables; the image and its scratch grow
// when a larger picture is asked for and are kept from one call to the next.
#pragma once

#include <cstdint>
#include <vector>

#include "lv2/inline_display.h"
#include "shell/plugin.h"

namespace mpc::lv2 {

class ResponseDisplay {
 public:
  static constexpr double kLowestHz = 20.0;
  static constexpr double kHighestHz = 20000.0;
  static constexpr double kRangeDb = 20.0;  // the picture spans -kRangeDb to +kRangeDb
  // Sizes beyond any mixer strip are drawn at this many pixels at most.
  static constexpr uint32_t kMaxSide = 2048;

  // Null when nothing can be drawn (no width or height, no response, no memory).
  InlineDisplaySurface* render(const Plugin& plugin, uint32_t width, uint32_t maxHeight) noexcept;

  // The height drawn for a width and the host's limit.
  static int heightFor(int width, int maxHeight);
  // The frequency of column x of a picture `width` pixels wide, at the column's centre.
  static double frequencyOfColumn(int x, int width);
  // The row coordinate (0 at the top edge, `height` at the bottom) of a level.
  static double rowOfDecibels(double decibels, int height);

 private:
  void draw(int width, int height, bool bypassed);

  std::vector<uint32_t> pixels_;
  std::vector<uint8_t> coverage_;
  std::vector<double> frequencies_;
  std::vector<double> decibels_;
  std::vector<float> xs_;
  std::vector<float> ys_;
  InlineDisplaySurface surface_{};
};

}  // namespace mpc::lv2
