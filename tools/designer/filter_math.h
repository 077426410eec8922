// Small filter arithmetic for the table designer and the table tests:
// digital stages, analogue second-order sections, the two ways of mapping one
// to the other, and magnitude evaluation.
#pragma once

#include <vector>

namespace quillet::design {

// One digital stage, H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Stage {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
using StageList = std::vector<Stage>;

// One analogue section, H(s) = (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0).
// A first-order section has n2 = d2 = 0.
struct AnalogSection {
  double n2 = 0, n1 = 0, n0 = 1, d2 = 0, d1 = 0, d0 = 1;
  bool firstOrder() const { return n2 == 0 && d2 == 0; }
};

constexpr double kPi = 3.14159265358979323846;

// |H(j 2 pi f)| of one analogue section.
double analogMagnitude(const AnalogSection& section, double hz);

// |H(e^jw)| of one stage and of a cascade at frequency hz and rate fs.
double stageMagnitude(const Stage& stage, double hz, double fs);
double cascadeMagnitude(const StageList& stages, double hz, double fs);
double cascadeDb(const StageList& stages, double hz, double fs);

// Bilinear transform without prewarping (s = 2 fs (1 - z^-1) / (1 + z^-1)),
// and its exact inverse. Used for the sub-audio base networks, where the
// frequency warping is far below a part in a million.
Stage bilinear(const AnalogSection& section, double fs);
AnalogSection inverseBilinear(const Stage& stage, double fs);

// Magnitude-matched digital stage: poles placed by the matched-z mapping
// (z = e^(sT)), numerator chosen so that the squared magnitude equals the
// analogue one at DC, at matchHz and at Nyquist (Vicanek, "Matched Second
// Order Digital Filters", 2016). First-order sections match at DC and Nyquist.
// The numerator is the minimum-phase one; its sign follows the analogue DC gain.
Stage matched(const AnalogSection& section, double fs, double matchHz);

// The matched stage refined for sections whose matched image strays from the
// analogue magnitude by 0.01 dB or more (wide peaks and shelves close to
// Nyquist), by a least-squares fit of the magnitude in dB from 20 Hz to
// kFittedTopHz (or 0.96 Nyquist, if lower). Second order: the poles' frequency
// and damping move off their matched-z place, the numerator still matching DC,
// matchHz and Nyquist exactly and the slope at matchHz held. First order: the
// pole and the level at Nyquist move, DC still matched.
constexpr double kFittedTopHz = 16500;
Stage fittedMatched(const AnalogSection& section, double fs, double matchHz);

// A first-order stage at rate fs whose magnitude follows a reference stage at
// another rate from 20 Hz to topHz (least squares in dB, level at DC kept),
// starting from start. Pole and zero stay inside the unit circle.
Stage followFirstOrder(const Stage& reference, double referenceFs, const Stage& start, double fs, double topHz);

// True when every pole of the stage lies strictly inside the unit circle.
bool stageStable(const Stage& stage);

// Decibels of a linear magnitude.
double toDb(double magnitude);

// The matched-z denominator of an analogue section, with the numerator equal
// to it: the exact flat form (1, a1, a2, a1, a2) of a reciprocal network at
// its centre setting.
Stage matchedIdentity(const AnalogSection& section, double fs);

}  // namespace quillet::design
