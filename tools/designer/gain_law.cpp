/*
 * Holds the constant figures of the four bands and converts between table cells, gain values and
 * decibels. A band and a grid index become a gain value v through cellValue; gainLawDb turns v
 * into a knob setting and interpolates a row of 21 gains fetched by actualGainDb. heldFigures
 * works apart from that path: it unpacks a position number into a frequency index and a bit, then
 * looks up response figures. Nothing here changes at run time, so the functions can be called in
 * any order.
 */
#include "tools/designer/gain_law.h"

#include <algorithm>
#include <cmath>

#include "model/actual_gain_tables.h"
#include "tools/designer/filter_math.h"

namespace quillet::design {

namespace {

// Rows follow the numeric values of Band, because bandLayout indexes by them. Each gridPoints is
// odd, which gives every band a middle point at v = 0.5. Positions count one extra for position 0:
// HF has 1 + 2 x 5 = 11.
const BandLayout kLayouts[kNumBands] = {
    {"HF", "hf", 2, 11, 129, 2, false},
    {"HM", "hm", 3, 21, 65, 4, true},
    {"LM", "lm", 4, 21, 65, 4, true},
    {"LF", "lf", 5, 11, 65, 6, true},
};

const double kHfShelfHz[5] = {9700, 6800, 5200, 3700, 2600};
const double kHfPeakHz[5] = {13700, 9000, 6500, 4500, 3100};
const double kHfShelfBoost[5] = {16.8, 17.6, 17.8, 18.0, 18.1};
const double kHfShelfCut[5] = {-16.6, -17.6, -17.8, -18.0, -18.1};
// The matching cuts have no array; heldFigures supplies them inline.
const double kHfPeakBoost[5] = {16.7, 16.9, 16.9, 16.9, 16.9};

const double kHmCentreHz[10] = {1480, 1820, 2200, 2720, 3270, 3900, 4680, 5630, 6790, 8220};
const double kLmCentreHz[10] = {224, 271, 326, 390, 465, 569, 674, 828, 990, 1213};

const double kLfPeakHz[5] = {33, 56, 98, 169, 321};
const double kLfShelfHz[5] = {41, 66, 124, 218, 395};
const double kLfPeakBoost[5] = {16.6, 16.6, 17.0, 17.1, 17.0};
const double kLfPeakCut[5] = {-16.9, -16.8, -17.0, -17.1, -17.0};
const double kLfShelfBoost[5] = {17.6, 17.8, 18.0, 18.1, 18.1};
const double kLfShelfCut[5] = {-17.9, -18.0, -18.0, -18.1, -18.1};

// Monotone cubic (Fritsch-Carlson) through equally spaced samples y[0..n-1]
// at x = 0..n-1.
double monotoneCubic(const double* y, int n, double x) {
  if (x <= 0) return y[0];
  if (x >= n - 1) return y[n - 1];
  const int i = std::min(static_cast<int>(x), n - 2);
  const double t = x - i;
  // A zero slope where the differences change sign, or where one is zero, prevents overshoot and
  // also a division by zero. Differences of 1 and 3 give 2 / (1 + 1/3) = 1.5.
  auto slope = [&](int k) {
    if (k == 0) return y[1] - y[0];
    if (k == n - 1) return y[n - 1] - y[n - 2];
    const double d0 = y[k] - y[k - 1];
    const double d1 = y[k + 1] - y[k];
    if (d0 * d1 <= 0) return 0.0;
    return 2 / (1 / d0 + 1 / d1);  // harmonic mean keeps the curve monotone
  };
  const double m0 = slope(i);
  const double m1 = slope(i + 1);
  const double t2 = t * t;
  const double t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * y[i] + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * y[i + 1] +
         (t3 - t2) * m1;
}

}  // namespace

const BandLayout& bandLayout(Band band) { return kLayouts[static_cast<int>(band)]; }

double gridValue(Band band, int k) { return cellValue(band, k, 0.0); }

// The taper makes cells narrow near both ends and wide in the middle. For k = 16 of 65 points x is
// 0.25 and v is about 0.146, where an untapered band returns 0.25. buildBandTable compares v with
// 0.5 exactly, so the centre must not carry a rounding error.
double cellValue(Band band, int k, double f) {
  const BandLayout& layout = bandLayout(band);
  // The flat grid point is exactly 0.5, whatever cos(pi/2) rounds to.
  if (f == 0 && 2 * k == layout.gridPoints - 1) return 0.5;
  const double x = (k + f) / (layout.gridPoints - 1);
  if (!layout.tapered) return x;
  return (1 - std::cos(kPi * x)) / 2;
}

double actualGainDb(Band band, int position, int knobIndex) {
  // The measured figures are kept once, in the plug-in's own display tables
  // (single precision). Every figure is a whole number of hundredths of a
  // decibel, so rounding the widened float to hundredths gives back exactly
  // the double that the decimal figure reads as.
  float figure = 0.0f;
  switch (band) {
    case Band::HF: figure = hfActualGain[position][knobIndex]; break;
    case Band::HM: figure = hmActualGain[position][knobIndex]; break;
    case Band::LM: figure = lmActualGain[position][knobIndex]; break;
    case Band::LF: figure = lfActualGain[position][knobIndex]; break;
  }
  // A figure of 16.8 widens to about 16.7999992; times 100 it rounds to 1680, and the division
  // gives 16.8.
  return std::round(static_cast<double>(figure) * 100) / 100;
}

double knobDb(double v) { return (v - 0.5) * 20; }

double gainLawDb(Band band, int position, double v) {
  double row[21];
  for (int j = 0; j < 21; ++j) row[j] = actualGainDb(band, position, j);
  return monotoneCubic(row, 21, knobDb(v) + 10);
}

// Odd positions carry bit 0 and even ones bit 1, two per frequency: position 8 gives f = 3 and bit
// 1. Position must stay below the band's layout count, since f indexes the arrays directly.
HeldFigures heldFigures(Band band, int position) {
  if (position <= 0) return {0, 0, 0, false};
  const int f = (position + 1) / 2 - 1;  // frequency switch 2 -> 0
  const int bit = (position + 1) % 2;    // shape or Q bit
  switch (band) {
    case Band::HF:
      if (bit == 0) return {kHfShelfHz[f], kHfShelfBoost[f], kHfShelfCut[f], true};
      return {kHfPeakHz[f], kHfPeakBoost[f], f == 0 ? -16.7 : -16.9, false};
    case Band::HM:
      return {kHmCentreHz[f], bit ? 19.0 : 11.8, bit ? -18.8 : -11.6, false};
    case Band::LM: {
      // LM levels depend on the frequency range as well as the bit: f of 0 to 2 keeps these
      // values, and the two branches below replace them.
      double boost = bit ? 19.0 : 11.8, cut = bit ? -18.8 : -11.6;
      if (f >= 3 && f <= 7) {
        boost = bit ? 20.2 : 12.2;
        cut = bit ? -20.1 : -11.9;
      } else if (f >= 8) {
        boost = bit ? 19.6 : 12.0;
        cut = bit ? -19.4 : -11.7;
      }
      return {kLmCentreHz[f], boost, cut, false};
    }
    case Band::LF:
      // The bit has the opposite sense to HF: here 0 is the peak and 1 the shelf.
      if (bit == 0) return {kLfPeakHz[f], kLfPeakBoost[f], kLfPeakCut[f], false};
      return {kLfShelfHz[f], kLfShelfBoost[f], kLfShelfCut[f], true};
  }
  return {0, 0, 0, false};
}

WidthFigures hmWidth(bool highQ) { return highQ ? WidthFigures{1140, 1940} : WidthFigures{720, 3070}; }

// The extern declarations in the header give these arrays external linkage; a const at namespace
// scope would otherwise be local to this source file.
const double kHpCutoffHz[6] = {9, 29, 49, 82, 153, 275};
const double kLpCutoffHz[6] = {4000, 5900, 8900, 13100, 21000, 0};

}  // namespace quillet::design
