// Line plots drawn with cairo into PNG files: a logarithmic frequency axis, a
// linear decibel axis, a grid with labelled lines, any number of coloured
// curves clipped to the frame, a title and a legend. Used for the coefficient
// tables' response pictures and by the command-line host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace quillet::plot {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};

// A distinct colour for series i (cycles after 12).
Colour seriesColour(int i);

struct Curve {
  std::vector<double> x;  // Hz, > 0
  std::vector<double> y;  // dB
  Colour colour;
  double width = 1.6;     // line width in pixels
};

struct LegendEntry {
  std::string label;
  Colour colour;
};

class LinePlot {
 public:
  LinePlot(int width, int height);

  void setTitle(const std::string& title) { title_ = title; }
  void setXRange(double loHz, double hiHz) { xLo_ = loHz, xHi_ = hiHz; }
  void setYRange(double loDb, double hiDb, double stepDb) { yLo_ = loDb, yHi_ = hiDb, yStep_ = stepDb; }
  void setAxisLabels(const std::string& x, const std::string& y) { xLabel_ = x, yLabel_ = y; }
  void addCurve(Curve curve) { curves_.push_back(std::move(curve)); }
  void addLegend(const std::string& label, Colour colour) { legend_.push_back({label, colour}); }

  // Draws everything and writes an 8-bit RGB PNG. False when the file cannot be written.
  bool writePng(const std::string& path) const;
  // The same PNG as bytes, for a caller that writes the file itself.
  bool encodePng(std::vector<unsigned char>& bytes) const;

 private:
  bool draw(cairo_surface_t* surface) const;

  int width_, height_;
  std::string title_, xLabel_ = "Hz", yLabel_ = "dB";
  double xLo_ = 10, xHi_ = 22050, yLo_ = -24, yHi_ = 24, yStep_ = 6;
  std::vector<Curve> curves_;
  std::vector<LegendEntry> legend_;
};

}  // namespace quillet::plot
