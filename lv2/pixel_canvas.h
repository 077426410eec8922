// A small drawing surface for the inline display: 32-bit ARGB pixels, opaque,
// with the few strokes a response curve needs. Lines are anti-aliased by the
// distance of each pixel's centre from the line; nothing is drawn outside the
// canvas. Works on buffers it is given, so it never allocates.
#pragma once

#include <cstdint>

namespace mpc::lv2 {

struct Colour {
  uint8_t red, green, blue;
};

class PixelCanvas {
 public:
  // `pixels`: width * height pixels, row after row; `coverage`: as many bytes
  // of scratch for strokePolyline.
  PixelCanvas(uint32_t* pixels, uint8_t* coverage, int width, int height);

  void fill(Colour colour);
  // A one-pixel line across the canvas, mixed in at `alpha` (0..1).
  void blendRow(int y, Colour colour, float alpha);
  void blendColumn(int x, Colour colour, float alpha);
  // Segments from point to point (x right, y down, in pixels; a pixel's
  // centre at +0.5), `lineWidth` pixels wide, mixed in at `alpha`. Where two
  // segments overlap a pixel is covered once, so joints show no dark knots.
  void strokePolyline(const float* xs, const float* ys, int count, float lineWidth, Colour colour, float alpha);

 private:
  void coverSegment(float x0, float y0, float x1, float y1, float halfWidth);
  void blendPixel(int x, int y, Colour colour, float alpha);

  uint32_t* pixels_;
  uint8_t* coverage_;
  int width_;
  int height_;
};

}  // namespace mpc::lv2
