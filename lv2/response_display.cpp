/*
 * Turns the plug-in's magnitude response into a picture. render sizes the buffers, asks the
 * plug-in for one level per pixel column, then has draw paint the background, the grid and the
 * curve in that order. The surface it returns is a member pointing into pixels_, so the next
 * render may overwrite or move the picture.
 */
#include "lv2/response_display.h"

#include <algorithm>
#include <cmath>

#include "lv2/pixel_canvas.h"

namespace mpc::lv2 {
namespace {

// Colours that read on the dark strips of Ardour's mixer.
constexpr Colour kBackground = {0x17, 0x19, 0x1d};
constexpr Colour kGrid = {0xff, 0xff, 0xff};
constexpr float kDecadeAlpha = 0.10f;
constexpr float kZeroLineAlpha = 0.22f;
constexpr Colour kCurve = {0xff, 0xb3, 0x3c};
// Bypassed: the same curve, dimmed.
constexpr float kBypassedAlpha = 0.4f;
constexpr float kLineWidth = 1.6f;

}  // namespace

int ResponseDisplay::heightFor(int width, int maxHeight) {
  // A width of 400 wants 250 rows; a maxHeight of 100 cuts that to 100.
  const int wanted = static_cast<int>(std::lround(width * 0.625));
  return std::max(1, std::min(wanted, maxHeight));
}

double ResponseDisplay::frequencyOfColumn(int x, int width) {
  const double position = (static_cast<double>(x) + 0.5) / static_cast<double>(width);
  // Equal steps in x are equal frequency ratios: column 100 of 300 is at position 0.335, about 202
  // Hz.
  return kLowestHz * std::pow(kHighestHz / kLowestHz, position);
}

double ResponseDisplay::rowOfDecibels(double decibels, int height) {
  // At height 250, +20 dB is row 0, +10 dB row 62.5 and 0 dB row 125.
  return (kRangeDb - decibels) / (2.0 * kRangeDb) * static_cast<double>(height);
}

InlineDisplaySurface* ResponseDisplay::render(const Plugin& plugin, uint32_t width, uint32_t maxHeight) noexcept {
  if (width == 0 || maxHeight == 0) return nullptr;
  // Limited while still unsigned, so a huge request cannot turn negative in the cast to int.
  const int w = static_cast<int>(std::min(width, kMaxSide));
  const int h = heightFor(w, static_cast<int>(std::min(maxHeight, kMaxSide)));
  const size_t area = static_cast<size_t>(w) * static_cast<size_t>(h);
  try {
    // Only ever grown, so a smaller picture draws into the same buffer.
    if (pixels_.size() < area) {
      pixels_.resize(area);
      coverage_.resize(area);
    }
    if (frequencies_.size() < static_cast<size_t>(w)) {
      frequencies_.resize(static_cast<size_t>(w));
      decibels_.resize(static_cast<size_t>(w));
      xs_.resize(static_cast<size_t>(w));
      ys_.resize(static_cast<size_t>(w));
    }
  } catch (...) {
    return nullptr;
  }
  for (int x = 0; x < w; ++x) frequencies_[static_cast<size_t>(x)] = frequencyOfColumn(x, w);
  if (!plugin.magnitudeResponse(frequencies_.data(), decibels_.data(), w, false)) return nullptr;
  draw(w, h, plugin.responseBypassed());
  surface_.data = reinterpret_cast<unsigned char*>(pixels_.data());
  surface_.width = w;
  surface_.height = h;
  // Rows are packed at this picture's width, even when the buffer was grown for a larger one.
  surface_.stride = w * static_cast<int>(sizeof(uint32_t));
  return &surface_;
}

void ResponseDisplay::draw(int width, int height, bool bypassed) {
  PixelCanvas canvas(pixels_.data(), coverage_.data(), width, height);
  canvas.fill(kBackground);
  // Gives lines at 100, 1000 and 10000 Hz; at width 400 the first has position 0.233 and falls in
  // column 93.
  for (double decade = 100.0; decade < kHighestHz; decade *= 10.0) {
    const double position = std::log(decade / kLowestHz) / std::log(kHighestHz / kLowestHz);
    canvas.blendColumn(static_cast<int>(position * width), kGrid, kDecadeAlpha);
  }
  canvas.blendRow(static_cast<int>(rowOfDecibels(0.0, height)), kGrid, kZeroLineAlpha);

  // Levels beyond the picture are drawn just past its edge, so that the line
  // leaves it instead of running along the border.
  const double limit = kRangeDb * 1.1;
  for (int x = 0; x < width; ++x) {
    // The limit is 22 dB, which at height 250 puts the point at row -12.5, above the top edge.
    const double db = std::clamp(decibels_[static_cast<size_t>(x)], -limit, limit);
    xs_[static_cast<size_t>(x)] = static_cast<float>(x) + 0.5f;
    ys_[static_cast<size_t>(x)] = static_cast<float>(rowOfDecibels(db, height));
  }
  canvas.strokePolyline(xs_.data(), ys_.data(), width, kLineWidth, kCurve,
                        bypassed ? kBypassedAlpha : 1.0f);
}

}  // namespace mpc::lv2
