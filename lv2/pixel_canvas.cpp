/*
 * Draws into a caller's ARGB buffer by mixing colours over what is already there. A stroke takes
 * two passes: coverSegment records each segment's coverage in a scratch byte map, then
 * strokePolyline blends the colour once per covered pixel. Rows, columns and strokes all end in
 * blendPixel, which clips to the canvas and writes alpha as 255. The canvas stores only pointers,
 * so both buffers must outlive it.
 */
#include "lv2/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mpc::lv2 {
namespace {

uint32_t opaque(Colour c) {
  return 0xff000000u | (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue;
}

// Needs weight <= 255, as 255u - weight would wrap. The result then stays within 0..255 and cannot
// spill into the neighbouring channel: under 0, over 255, weight 128 gives 32767 / 255 = 128.
uint32_t mixChannel(uint32_t under, uint32_t over, uint32_t weight) {
  // weight 0..255; rounded.
  return (under * (255u - weight) + over * weight + 127u) / 255u;
}

// Distance from (px, py) to the segment from (x0, y0) to (x1, y1).
float distanceToSegment(float px, float py, float x0, float y0, float x1, float y1) {
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float length2 = dx * dx + dy * dy;
  // A segment of no length would divide by zero; t = 0 measures to its single point instead.
  float t = length2 > 0.0f ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = x0 + t * dx - px;
  const float ey = y0 + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

PixelCanvas::PixelCanvas(uint32_t* pixels, uint8_t* coverage, int width, int height)
    : pixels_(pixels), coverage_(coverage), width_(width), height_(height) {}

void PixelCanvas::fill(Colour colour) {
  std::fill(pixels_, pixels_ + static_cast<size_t>(width_) * static_cast<size_t>(height_), opaque(colour));
}

void PixelCanvas::blendPixel(int x, int y, Colour colour, float alpha) {
  // Written as !(alpha > 0) so that NaN is turned away too, before lround.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(alpha > 0.0f)) return;
  const auto weight = static_cast<uint32_t>(std::lround(std::min(alpha, 1.0f) * 255.0f));
  uint32_t& pixel = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  const uint32_t red = mixChannel((pixel >> 16) & 0xffu, colour.red, weight);
  const uint32_t green = mixChannel((pixel >> 8) & 0xffu, colour.green, weight);
  const uint32_t blue = mixChannel(pixel & 0xffu, colour.blue, weight);
  pixel = 0xff000000u | (red << 16) | (green << 8) | blue;
}

void PixelCanvas::blendRow(int y, Colour colour, float alpha) {
  for (int x = 0; x < width_; ++x) blendPixel(x, y, colour, alpha);
}

void PixelCanvas::blendColumn(int x, Colour colour, float alpha) {
  for (int y = 0; y < height_; ++y) blendPixel(x, y, colour, alpha);
}

void PixelCanvas::coverSegment(float x0, float y0, float x1, float y1, float halfWidth) {
  // Coverage ends at halfWidth + 0.5, so one pixel beyond the half width encloses it all. A
  // segment wholly off the canvas gives an empty range, and the loops do not run.
  const float reach = halfWidth + 1.0f;
  const int left = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - reach)));
  const int right = std::min(width_ - 1, static_cast<int>(std::ceil(std::max(x0, x1) + reach)));
  const int top = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - reach)));
  const int bottom = std::min(height_ - 1, static_cast<int>(std::ceil(std::max(y0, y1) + reach)));
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      // Full inside the line, fading to nothing over the pixel at its edge.
      const float d = distanceToSegment(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, x0, y0, x1, y1);
      // With halfWidth 0.8, a pixel is full up to d = 0.3, half covered at 0.8 and untouched from
      // 1.3.
      const float covered = std::clamp(halfWidth + 0.5f - d, 0.0f, 1.0f);
      uint8_t& cell = coverage_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
      cell = std::max(cell, static_cast<uint8_t>(std::lround(covered * 255.0f)));
    }
  }
}

void PixelCanvas::strokePolyline(const float* xs, const float* ys, int count, float lineWidth, Colour colour,
                                 float alpha) {
  const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  // Cells only ever rise in coverSegment, so an earlier stroke's coverage would be painted again
  // without this.
  std::memset(coverage_, 0, pixels);
  for (int i = 0; i + 1 < count; ++i) coverSegment(xs[i], ys[i], xs[i + 1], ys[i + 1], lineWidth / 2.0f);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const uint8_t covered = coverage_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
      if (covered != 0) blendPixel(x, y, colour, alpha * static_cast<float>(covered) / 255.0f);
    }
  }
}

}  // namespace mpc::lv2
