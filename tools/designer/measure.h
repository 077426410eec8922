// Measurements on a digital response: the largest deviation from a base
// response inside a frequency range, and where a response crosses a level.
// The designer aims with them and the table tests check with them, so both
// read a response the same way.
#pragma once

#include "tools/designer/filter_math.h"

namespace quillet::design {

// A response relative to a base: deviation(hz) = dB(stages) - dB(base).
struct Relative {
  const StageList& stages;
  const StageList& base;  // empty: relative to 0 dB
  double fs;
  double deviationDb(double hz) const;
};

struct Extreme {
  double hz;
  double db;
};

// Largest (sign > 0) or smallest (sign < 0) deviation between loHz and hiHz:
// a 240-point log scan refined by golden-section search.
Extreme findExtreme(const Relative& response, double loHz, double hiHz, int sign);

// The extreme in the direction of larger magnitude.
Extreme findLargestDeviation(const Relative& response, double loHz, double hiHz);

// Frequency between fromHz and toHz (either order) where the deviation first
// crosses levelDb walking from fromHz; 0 when it never does.
double findCrossing(const Relative& response, double fromHz, double toHz, double levelDb);

}  // namespace quillet::design
