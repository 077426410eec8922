/*
 * Evaluates a cascade in decibels, optionally against a base, and searches the result along a
 * logarithmic frequency axis. Both searches scan coarsely first and then refine inside the
 * interval found, taking each value from Relative::deviationDb. Relative holds references, so its
 * stage lists must outlive it.
 */
#include "tools/designer/measure.h"

#include <cmath>

namespace quillet::design {

double Relative::deviationDb(double hz) const {
  double m = cascadeMagnitude(stages, hz, fs);
  // Dividing magnitudes equals subtracting decibels.
  if (!base.empty()) m /= cascadeMagnitude(base, hz, fs);
  return toDb(m);
}

Extreme findExtreme(const Relative& response, double loHz, double hiHz, int sign) {
  constexpr int kPoints = 240;
  const double logLo = std::log(loHz);
  const double step = (std::log(hiHz) - logLo) / (kPoints - 1);
  int best = 0;
  double bestValue = 0;
  for (int i = 0; i < kPoints; ++i) {
    // The sign turns a search for the minimum into one for the maximum; it is undone before
    // returning.
    const double v = sign * response.deviationDb(std::exp(logLo + step * i));
    if (i == 0 || v > bestValue) {
      best = i;
      bestValue = v;
    }
  }
  // Golden-section search on log frequency between the neighbours of the best point.
  double a = logLo + step * (best > 0 ? best - 1 : 0);
  double b = logLo + step * (best < kPoints - 1 ? best + 1 : kPoints - 1);
  // This ratio lets each round reuse one interior point and evaluate only one new one. Forty
  // rounds shrink the bracket to about 4e-9 of its width.
  const double r = 0.6180339887498949;
  double c = b - r * (b - a), d = a + r * (b - a);
  double fc = sign * response.deviationDb(std::exp(c));
  double fd = sign * response.deviationDb(std::exp(d));
  for (int it = 0; it < 40; ++it) {
    if (fc > fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - r * (b - a);
      fc = sign * response.deviationDb(std::exp(c));
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + r * (b - a);
      fd = sign * response.deviationDb(std::exp(d));
    }
  }
  Extreme e{std::exp(logLo + step * best), bestValue};
  const double refined = fc > fd ? fc : fd;
  // The scan's point stays unless refinement beats it, which preserves an extreme lying right at
  // the edge of the range.
  if (refined > bestValue) {
    e.hz = std::exp(fc > fd ? c : d);
    e.db = refined;
  }
  e.db *= sign;
  return e;
}

Extreme findLargestDeviation(const Relative& response, double loHz, double hiHz) {
  const Extreme up = findExtreme(response, loHz, hiHz, 1);
  const Extreme down = findExtreme(response, loHz, hiHz, -1);
  return std::fabs(up.db) >= std::fabs(down.db) ? up : down;
}

double findCrossing(const Relative& response, double fromHz, double toHz, double levelDb) {
  constexpr int kPoints = 400;
  const double logFrom = std::log(fromHz);
  // The step is negative when toHz is below fromHz, so the same loop walks downwards.
  const double step = (std::log(toHz) - logFrom) / kPoints;
  double prevHz = fromHz;
  double prev = response.deviationDb(prevHz) - levelDb;
  for (int i = 1; i <= kPoints; ++i) {
    const double hz = std::exp(logFrom + step * i);
    const double cur = response.deviationDb(hz) - levelDb;
    // A value exactly on the level counts as not above it, so falling onto the level is a
    // crossing.
    if ((prev > 0) != (cur > 0)) {
      double a = std::log(prevHz), b = std::log(hz), fa = prev;
      for (int it = 0; it < 60; ++it) {
        const double m = (a + b) / 2;
        const double fm = response.deviationDb(std::exp(m)) - levelDb;
        // The end a keeps the sign of the starting side, so halving works in either direction.
        if ((fm > 0) == (fa > 0)) {
          a = m;
          fa = fm;
        } else {
          b = m;
        }
      }
      return std::exp((a + b) / 2);
    }
    prevHz = hz;
    prev = cur;
  }
  return 0;
}

}  // namespace quillet::design
