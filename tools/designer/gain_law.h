// What the hardware measures: the actual gain of every band setting over the
// knob's travel, and the figures of its responses (frequencies, boost and cut,
// bandwidths). The designer aims at these; the table tests check against them.
#pragma once

namespace quillet::design {

enum class Band { HF = 0, HM = 1, LM = 2, LF = 3 };
constexpr int kNumBands = 4;

// Layout of a band's table (identical at both rates).
struct BandLayout {
  const char* name;       // "HF", ...
  const char* lowerName;  // "hf", ...
  int sectionId;          // SectionId of the engine
  int positions;
  int gridPoints;
  int stages;
  bool tapered;
};
const BandLayout& bandLayout(Band band);

// Gain value v (0..1) of grid point k.
double gridValue(Band band, int k);
// Gain value at a fraction f (0..1) of the way through cell k, the inverse of
// the engine's cell mapping.
double cellValue(Band band, int k, double f);

// The actual gain in dB of a band's table position (1 and up) at knob setting
// knobIndex - 10 dB (knobIndex 0..20), as the hardware was measured.
double actualGainDb(Band band, int position, int knobIndex);

// Knob setting in dB of a gain value: (v - 0.5) x 20.
double knobDb(double v);

// The actual gain in dB at gain value v: a monotone cubic through the row's 21
// points (the hardware's knob law is smooth; the rows are its samples).
double gainLawDb(Band band, int position, double v);

// Figures of a position's response at full boost (v = 1) and full cut (v = 0),
// 44100 Hz. For shelves freqHz is where the response is 3 dB below full boost;
// for peaks it is the peak frequency.
struct HeldFigures {
  double freqHz;
  double boostDb;
  double cutDb;
  bool shelf;
};
HeldFigures heldFigures(Band band, int position);

// -3 dB edges of the full boost of HM at 1.48 kHz (positions 1 and 2).
struct WidthFigures {
  double lowHz;
  double highHz;
};
WidthFigures hmWidth(bool highQ);

// -3 dB frequencies of the HP and LP switch positions (0 where none is held).
extern const double kHpCutoffHz[6];
extern const double kLpCutoffHz[6];

}  // namespace quillet::design
