/*
 * Renders the stored curves, axes and legend onto a cairo surface and delivers the picture as PNG.
 * writePng calls encodePng, which creates the image surface, has draw paint it and collects the
 * encoded bytes in memory before a file is opened. Drawing runs from back to front: background,
 * grid, curves, frame, then text and legend. Colour, font and line width are state of the cairo
 * context, so each step sets what it needs before drawing.
 */
#include "tools/plot/line_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace quillet::plot {

namespace {

// DejaVu Sans (Debian's fonts-dejavu-core) through fontconfig; fontconfig
// picks its nearest sans-serif where it is missing.
constexpr const char* kFontFamily = "DejaVu Sans";
constexpr double kTickFontSize = 13.0;
constexpr double kLabelFontSize = 14.0;
constexpr double kTitleFontSize = 16.0;

const Colour kInk{40, 40, 40};
const Colour kGrid{228, 228, 228};
const Colour kGridStrong{190, 190, 190};

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void setColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// The font stays selected until the next call, and textWidth measures with whichever is current.
void setFont(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// The advance is where following text would start, so it includes leading and trailing spaces,
// unlike the inked width.
double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// Text placed by its anchor: `alignX` 0 left, 0.5 centre, 1 right; `y` is the baseline.
void drawText(cairo_t* cr, double x, double y, const std::string& text, double alignX = 0.0) {
  // A text 40 wide, centred at x = 100, starts at 80.
  cairo_move_to(cr, x - textWidth(cr, text) * alignX, y);
  cairo_show_text(cr, text.c_str());
}

// A one-pixel line on the pixel grid, so that it is sharp rather than two grey rows.
void gridLine(cairo_t* cr, double x0, double y0, double x1, double y1, Colour c, double width = 1.0) {
  // Cairo's whole coordinates lie on pixel edges, so a line centred at 100.5 fills pixel 100
  // exactly.
  const auto snap = [](double v) { return std::floor(v) + 0.5; };
  setColour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, snap(x0), snap(y0));
  cairo_line_to(cr, snap(x1), snap(y1));
  cairo_stroke(cr);
}

// "20", "500", "1k", "2.5k", "20k".
std::string formatHz(double hz) {
  char text[32];
  if (hz >= 1000) {
    std::snprintf(text, sizeof text, "%gk", hz / 1000);
  } else {
    std::snprintf(text, sizeof text, "%g", hz);
  }
  return text;
}

// "+6", "0", "-12".
std::string formatDb(double db) {
  // Catches the rounding residue of the repeated y steps, and keeps zero from being printed as
  // "+0".
  if (std::fabs(db) < 1e-9) return "0";
  char text[16];
  std::snprintf(text, sizeof text, "%+g", db);
  return text;
}

// Cairo may deliver the PNG in several pieces, so each call appends to the vector passed as
// closure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Colour seriesColour(int i) {
  static const Colour kPalette[] = {
      {31, 119, 180}, {255, 127, 14}, {44, 160, 44},  {214, 39, 40},  {148, 103, 189}, {140, 86, 75},
      {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}, {0, 0, 128},     {128, 64, 0},
  };
  // The divisor must equal the palette's length, and i must not be negative.
  return kPalette[i % 12];
}

LinePlot::LinePlot(int width, int height) : width_(width), height_(height) {}

// Needs positive x limits for the logarithms, distinct limits on both axes, and a positive yStep_
// for the grid loop to end. The surface remains the caller's; only the context is released here.
bool LinePlot::draw(cairo_surface_t* surface) const {
  Context context(cairo_create(surface), cairo_destroy);
  cairo_t* cr = context.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  // The legend is as wide as its longest label needs, and never narrower than 200.
  setFont(cr, kLabelFontSize);
  double legendWidth = 0;
  if (!legend_.empty()) {
    double longest = 0;
    for (const LegendEntry& e : legend_) longest = std::max(longest, textWidth(cr, e.label));
    // Labels start 46 to the right of the frame, so 52 leaves 6 spare. A longest label of 180
    // gives a legend 232 wide. This must be known before the right edge of the frame is set.
    legendWidth = std::max(200.0, longest + 52.0);
  }
  const double left = 76, right = width_ - 20 - legendWidth, top = 48, bottom = height_ - 58;
  const double lx0 = std::log10(xLo_), lx1 = std::log10(xHi_);
  auto px = [&](double hz) { return left + (std::log10(hz) - lx0) / (lx1 - lx0) * (right - left); };
  // Cairo's y grows downwards, so levels are subtracted from the bottom. At height 700 with a
  // range of -24 to 24, 0 dB lands at 642 - 297 = 345.
  auto py = [&](double db) { return bottom - (db - yLo_) / (yHi_ - yLo_) * (bottom - top); };

  // Grid: every 1..9 step of each decade on x, labelled at 1, 2 and 5; every yStep on y.
  setFont(cr, kTickFontSize);
  for (int decade = static_cast<int>(std::floor(lx0)); decade <= static_cast<int>(std::ceil(lx1)); ++decade) {
    for (int m = 1; m <= 9; ++m) {
      const double hz = m * std::pow(10.0, decade);
      // Whole decades are walked, so lines outside the range are skipped here; the 0.1 % tolerance
      // keeps a line at the limit despite rounding.
      if (hz < xLo_ * 0.999 || hz > xHi_ * 1.001) continue;
      const bool labelled = m == 1 || m == 2 || m == 5;
      gridLine(cr, px(hz), top, px(hz), bottom, labelled ? kGridStrong : kGrid);
      if (labelled) {
        setColour(cr, kInk);
        drawText(cr, px(hz), bottom + 20, formatHz(hz), 0.5);
      }
    }
  }
  // The small allowance keeps the top line when the repeated additions end slightly above yHi_.
  for (double db = yLo_; db <= yHi_ + 1e-9; db += yStep_) {
    const bool zero = std::fabs(db) < 1e-9;
    gridLine(cr, left, py(db), right, py(db), zero ? kGridStrong : kGrid, zero ? 1.5 : 1.0);
    setColour(cr, kInk);
    // Lowering the baseline by about a third of the font size centres the figure on its line.
    drawText(cr, left - 8, py(db) + kTickFontSize * 0.35, formatDb(db), 1.0);
  }

  // Curves, clipped to the frame: nothing is drawn beyond its edges.
  cairo_save(cr);
  // The clip lasts until the matching restore; without that, the axis texts and legend outside the
  // frame would be cut away.
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  const double margin = yHi_ - yLo_;  // far enough outside to leave the frame at the true angle
  for (const Curve& c : curves_) {
    // If x and y differ in length, the surplus values are ignored.
    const size_t n = std::min(c.x.size(), c.y.size());
    for (size_t i = 0; i < n; ++i) {
      // Clamping also turns an infinite level into a finite coordinate.
      const double y = py(std::clamp(c.y[i], yLo_ - margin, yHi_ + margin));
      if (i == 0) {
        cairo_move_to(cr, px(c.x[i]), y);
      } else {
        cairo_line_to(cr, px(c.x[i]), y);
      }
    }
    setColour(cr, c.colour);
    cairo_set_line_width(cr, c.width);
    // Stroking clears the path, so the next curve starts afresh with its own colour and width.
    cairo_stroke(cr);
  }
  cairo_restore(cr);

  setColour(cr, kInk);
  cairo_set_line_width(cr, 1.0);
  // Corners sit on half pixels as in gridLine, and whole-number sizes put the opposite sides there
  // too.
  cairo_rectangle(cr, std::floor(left) + 0.5, std::floor(top) + 0.5, std::floor(right) - std::floor(left),
                  std::floor(bottom) - std::floor(top));
  cairo_stroke(cr);

  setFont(cr, kLabelFontSize);
  drawText(cr, (left + right) / 2, bottom + 44, xLabel_, 0.5);
  cairo_save(cr);
  // The origin moves to the label's centre before the quarter turn, so the text is centred there
  // and reads upwards.
  cairo_translate(cr, 22, (top + bottom) / 2);
  cairo_rotate(cr, -M_PI / 2);
  drawText(cr, 0, 0, yLabel_, 0.5);
  cairo_restore(cr);
  setFont(cr, kTitleFontSize, true);
  drawText(cr, left, 28, title_);

  setFont(cr, kLabelFontSize);
  double ly = top + 4;
  for (const LegendEntry& e : legend_) {
    setColour(cr, e.colour);
    cairo_rectangle(cr, right + 16, ly - 4, 22, 6);
    cairo_fill(cr);
    // The label uses ink rather than the entry's colour, so a white entry hides its swatch and
    // leaves a plain line of text.
    setColour(cr, kInk);
    drawText(cr, right + 46, ly + 4, e.label);
    ly += 22;
  }
  cairo_surface_flush(surface);
  // A cairo context keeps its first error, so this one check covers all the drawing calls above.
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

bool LinePlot::encodePng(std::vector<unsigned char>& bytes) const {
  // On failure cairo returns a surface in an error state rather than null, and the status that
  // draw checks reports it.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_), cairo_surface_destroy);
  bytes.clear();
  return draw(surface.get()) &&
         cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes) == CAIRO_STATUS_SUCCESS;
}

bool LinePlot::writePng(const std::string& path) const {
  std::vector<unsigned char> bytes;
  // Encoding comes first, so a failed drawing leaves an existing file untouched.
  if (!encodePng(bytes)) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even after a short write, and fclose can itself report a failure while
  // flushing buffered data.
  return std::fclose(file) == 0 && written;
}

}  // namespace quillet::plot
