// Reads the engine's coefficient tables the way a section does (cell of a
// value, linear interpolation between a cell's two ends) for the table tests.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/section_tables.h"
#include "tools/designer/filter_math.h"
#include "tools/designer/gain_law.h"

namespace quillet::tabletest {

using design::Band;
using design::Stage;
using design::StageList;

constexpr double kRates[2] = {44100, 48000};
constexpr RateIndex kRateIndices[2] = {kRate44100, kRate48000};

inline SectionId sectionOf(Band band) { return static_cast<SectionId>(design::bandLayout(band).sectionId); }
inline SectionTables tablesOf(Band band, int rate) { return sectionTables(sectionOf(band), kRateIndices[rate]); }

// One end (0 left, 1 right) of cell k of a gridded table, or the set of a
// switched table (cell and end ignored).
inline StageList storedSet(const SectionTables& t, int position, int cell, int end) {
  const double* a = t.coefficients;
  if (t.gridPoints < 2) {
    a += position * t.stages * 5;
  } else {
    const int c = position * (t.gridPoints - 1) + cell;
    a += (2 * c + end) * t.stages * 5;
  }
  StageList set(t.stages);
  for (int s = 0; s < t.stages; ++s) set[s] = Stage{a[5 * s], a[5 * s + 1], a[5 * s + 2], a[5 * s + 3], a[5 * s + 4]};
  return set;
}

// Position of a value on the gain axis, 0..G-1.
inline double axisPoint(const SectionTables& t, double v) {
  double x = std::fmin(std::fmax(v, 0.0), 1.0);
  if (t.tapered) x = std::acos(std::fma(-2.0, x, 1.0)) * 0.3183098861837907;
  return std::fmin(x * (t.gridPoints - 1), t.gridPoints - 1.0);
}

inline int cellOf(const SectionTables& t, double v) {
  return std::fmin(t.gridPoints - 2.0, std::trunc(axisPoint(t, v)));
}

// The set a section runs at value v: interpolated inside the value's cell.
inline StageList interpolatedSet(const SectionTables& t, int position, int cell, double f) {
  const StageList l = storedSet(t, position, cell, 0);
  const StageList r = storedSet(t, position, cell, 1);
  StageList out(l.size());
  auto mix = [f](double a, double b) { return std::fma(f, b - a, a); };
  for (size_t s = 0; s < l.size(); ++s) {
    out[s] = Stage{mix(l[s].b0, r[s].b0), mix(l[s].b1, r[s].b1), mix(l[s].b2, r[s].b2), mix(l[s].a1, r[s].a1),
                   mix(l[s].a2, r[s].a2)};
  }
  return out;
}

inline StageList setAtValue(const SectionTables& t, int position, double v) {
  const int cell = cellOf(t, v);
  const double f = std::fmin(std::fmax(axisPoint(t, v) - cell, 0.0), 1.0);
  return interpolatedSet(t, position, cell, f);
}

// Log-spaced frequencies from lo to hi.
inline std::vector<double> logGrid(double lo, double hi, int n) {
  std::vector<double> f(n);
  for (int i = 0; i < n; ++i) f[i] = lo * std::pow(hi / lo, static_cast<double>(i) / (n - 1));
  return f;
}

// Running record of the worst deviation of one target, printed by the test.
struct Worst {
  explicit Worst(const char* label) : what(label) {}
  const char* what;
  double value = 0;
  std::string where;
  void note(double deviation, const std::string& at) {
    if (std::fabs(deviation) > std::fabs(value) || where.empty()) {
      value = deviation;
      where = at;
    }
  }
  void print() const { std::printf("  worst %-42s %+9.4f  at %s\n", what, value, where.c_str()); }
};

}  // namespace quillet::tabletest
