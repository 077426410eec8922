#include "tools/plot/line_plot.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/plot/bitmap_font.h"

namespace quillet::plot {

namespace {

constexpr int kTextScale = 2;
constexpr int kCharAdvance = (kGlyphWidth + 1) * kTextScale;

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h * 3, 255) {}

  void blend(int x, int y, Colour c, double alpha) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || alpha <= 0) return;
    alpha = std::min(alpha, 1.0);
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * w_ + x) * 3];
    p[0] = static_cast<uint8_t>(std::lround(p[0] + (c.r - p[0]) * alpha));
    p[1] = static_cast<uint8_t>(std::lround(p[1] + (c.g - p[1]) * alpha));
    p[2] = static_cast<uint8_t>(std::lround(p[2] + (c.b - p[2]) * alpha));
  }

  void fill(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) blend(x, y, c, 1);
    }
  }

  // Anti-aliased thick line: coverage of a round brush swept along the segment.
  void line(double x0, double y0, double x1, double y1, Colour c, double width) {
    const double r = width / 2;
    const int minX = static_cast<int>(std::floor(std::min(x0, x1) - r - 1));
    const int maxX = static_cast<int>(std::ceil(std::max(x0, x1) + r + 1));
    const int minY = static_cast<int>(std::floor(std::min(y0, y1) - r - 1));
    const int maxY = static_cast<int>(std::ceil(std::max(y0, y1) + r + 1));
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    for (int y = std::max(minY, 0); y <= std::min(maxY, h_ - 1); ++y) {
      for (int x = std::max(minX, 0); x <= std::min(maxX, w_ - 1); ++x) {
        double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
        const double d = std::sqrt(ex * ex + ey * ey);
        const double cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
        if (cover > 0) coverage(x, y, c, cover);
      }
    }
  }

  void text(int x, int y, const std::string& s, Colour c) {
    for (size_t i = 0; i < s.size(); ++i) {
      const uint8_t* rows = glyphRows(s[i]);
      if (rows == nullptr) continue;
      for (int gy = 0; gy < kGlyphHeight; ++gy) {
        for (int gx = 0; gx < kGlyphWidth; ++gx) {
          if (rows[gy] & (0x10 >> gx)) {
            fill(x + static_cast<int>(i) * kCharAdvance + gx * kTextScale, y + gy * kTextScale,
                 x + static_cast<int>(i) * kCharAdvance + (gx + 1) * kTextScale, y + (gy + 1) * kTextScale, c);
          }
        }
      }
    }
  }

  // Text drawn upwards (rotated a quarter turn), for the vertical axis label.
  void textUp(int x, int y, const std::string& s, Colour c) {
    for (size_t i = 0; i < s.size(); ++i) {
      const uint8_t* rows = glyphRows(s[i]);
      if (rows == nullptr) continue;
      for (int gy = 0; gy < kGlyphHeight; ++gy) {
        for (int gx = 0; gx < kGlyphWidth; ++gx) {
          if (rows[gy] & (0x10 >> gx)) {
            const int px = x + gy * kTextScale;
            const int py = y - static_cast<int>(i) * kCharAdvance - (gx + 1) * kTextScale;
            fill(px, py, px + kTextScale, py + kTextScale, c);
          }
        }
      }
    }
  }

  // Line pixels take the strongest coverage drawn into them by this curve,
  // so that overlapping brush steps do not darken the joints.
  void beginCurve() { cover_.assign(static_cast<size_t>(w_) * h_, 0.0f); }
  void endCurve(Colour c) {
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const float a = cover_[static_cast<size_t>(y) * w_ + x];
        if (a > 0) blend(x, y, c, a);
      }
    }
    cover_.clear();
  }

  bool write(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      std::fclose(f);
      return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w_, h_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h_; ++y) {
      png_write_row(png, const_cast<png_bytep>(&pixels_[static_cast<size_t>(y) * w_ * 3]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
  }

 private:
  void coverage(int x, int y, Colour c, double a) {
    if (cover_.empty()) {
      blend(x, y, c, a);
      return;
    }
    float& slot = cover_[static_cast<size_t>(y) * w_ + x];
    slot = std::max(slot, static_cast<float>(a));
  }

  int w_, h_;
  std::vector<uint8_t> pixels_;
  std::vector<float> cover_;
};

std::string formatHz(double hz) {
  char buf[32];
  if (hz >= 1000) {
    std::snprintf(buf, sizeof buf, "%gk", hz / 1000);
  } else {
    std::snprintf(buf, sizeof buf, "%g", hz);
  }
  return buf;
}

const Colour kInk{40, 40, 40};
const Colour kGrid{225, 225, 225};
const Colour kGridStrong{190, 190, 190};

}  // namespace

Colour seriesColour(int i) {
  static const Colour kPalette[] = {
      {31, 119, 180}, {255, 127, 14}, {44, 160, 44},  {214, 39, 40},  {148, 103, 189}, {140, 86, 75},
      {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}, {0, 0, 128},     {128, 64, 0},
  };
  return kPalette[i % 12];
}

LinePlot::LinePlot(int width, int height) : width_(width), height_(height) {}

bool LinePlot::writePng(const std::string& path) const {
  Canvas canvas(width_, height_);
  // The legend is as wide as its longest label needs, and never narrower than 230.
  int legendWidth = legend_.empty() ? 0 : 230;
  for (const LegendEntry& e : legend_) {
    legendWidth = std::max(legendWidth, 42 + static_cast<int>(e.label.size()) * kCharAdvance + 4);
  }
  const int left = 80, right = width_ - 20 - legendWidth, top = 50, bottom = height_ - 60;
  const double lx0 = std::log10(xLo_), lx1 = std::log10(xHi_);
  auto px = [&](double hz) { return left + (std::log10(hz) - lx0) / (lx1 - lx0) * (right - left); };
  auto py = [&](double db) { return bottom - (db - yLo_) / (yHi_ - yLo_) * (bottom - top); };

  // Grid: every 1-2-5 decade step on x, every yStep on y.
  for (int decade = static_cast<int>(std::floor(lx0)); decade <= static_cast<int>(std::ceil(lx1)); ++decade) {
    for (int m = 1; m <= 9; ++m) {
      const double hz = m * std::pow(10.0, decade);
      if (hz < xLo_ * 0.999 || hz > xHi_ * 1.001) continue;
      const double x = px(hz);
      const bool labelled = m == 1 || m == 2 || m == 5;
      canvas.line(x, top, x, bottom, labelled ? kGridStrong : kGrid, 1);
      if (labelled) {
        const std::string s = formatHz(hz);
        canvas.text(static_cast<int>(x) - static_cast<int>(s.size()) * kCharAdvance / 2, bottom + 8, s, kInk);
      }
    }
  }
  for (double db = yLo_; db <= yHi_ + 1e-9; db += yStep_) {
    const double y = py(db);
    canvas.line(left, y, right, y, std::fabs(db) < 1e-9 ? kGridStrong : kGrid, std::fabs(db) < 1e-9 ? 1.5 : 1);
  }
  canvas.line(left, top, left, bottom, kInk, 1);
  canvas.line(right, top, right, bottom, kInk, 1);
  canvas.line(left, top, right, top, kInk, 1);
  canvas.line(left, bottom, right, bottom, kInk, 1);

  for (const Curve& c : curves_) {
    canvas.beginCurve();
    for (size_t i = 1; i < c.x.size() && i < c.y.size(); ++i) {
      const double ya = std::clamp(c.y[i - 1], yLo_ - 1, yHi_ + 1);
      const double yb = std::clamp(c.y[i], yLo_ - 1, yHi_ + 1);
      // Clip to the frame vertically by skipping segments wholly outside.
      if ((ya < yLo_ && yb < yLo_) || (ya > yHi_ && yb > yHi_)) continue;
      canvas.line(px(c.x[i - 1]), py(ya), px(c.x[i]), py(yb), c.colour, c.width);
    }
    canvas.endCurve(c.colour);
  }
  // Keep curves inside the frame: repaint the margins.
  canvas.fill(0, 0, width_, top, Colour{255, 255, 255});
  canvas.fill(0, bottom + 1, width_, height_, Colour{255, 255, 255});
  canvas.line(left, top, right, top, kInk, 1);
  canvas.line(left, bottom, right, bottom, kInk, 1);
  // Redraw the x labels erased with the bottom margin.
  for (int decade = static_cast<int>(std::floor(lx0)); decade <= static_cast<int>(std::ceil(lx1)); ++decade) {
    for (int m : {1, 2, 5}) {
      const double hz = m * std::pow(10.0, decade);
      if (hz < xLo_ * 0.999 || hz > xHi_ * 1.001) continue;
      const std::string s = formatHz(hz);
      canvas.text(static_cast<int>(px(hz)) - static_cast<int>(s.size()) * kCharAdvance / 2, bottom + 8, s, kInk);
    }
  }
  for (double db = yLo_; db <= yHi_ + 1e-9; db += yStep_) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%+g", db);
    const std::string s = std::fabs(db) < 1e-9 ? "0" : buf;
    canvas.text(left - 8 - static_cast<int>(s.size()) * kCharAdvance, static_cast<int>(py(db)) - kGlyphHeight, s,
                kInk);
  }
  canvas.text((left + right) / 2 - static_cast<int>(xLabel_.size()) * kCharAdvance / 2, bottom + 34, xLabel_, kInk);
  canvas.textUp(14, (top + bottom) / 2 + static_cast<int>(yLabel_.size()) * kCharAdvance / 2, yLabel_, kInk);
  canvas.text(left, 16, title_, kInk);

  int ly = top;
  for (const LegendEntry& e : legend_) {
    canvas.fill(right + 16, ly + 4, right + 36, ly + 10, e.colour);
    canvas.text(right + 42, ly, e.label, kInk);
    ly += 20;
  }
  return canvas.write(path);
}

}  // namespace quillet::plot
