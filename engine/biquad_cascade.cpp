/*
 * Turns table rows into the coefficients of a cascade's stages. load() works out the grid
 * coordinate and hands over to loadAt(), which notes what it was asked for, checks it, then copies
 * one set or interpolates between two. stageCount is written last and decides how many stages
 * process() runs. Filter state changes only in clearState(), so coefficients can be replaced while
 * audio runs.
 */
#include "engine/biquad_cascade.h"

#include "engine/gain_axis.h"
#include "numeric/instruction_set.h"

namespace quillet {
namespace {

// Each stage's coefficients at f between the cell's two ends; one body, two
// twins.
template <class Rounding>
QUILLET_ALWAYS_INLINE void interpolate(Biquad* stage, const double* left, const double* right,
                                       int32_t stages, double f) {
  for (int32_t s = 0; s < stages; ++s) {
    const double* l = left + s * 5;
    const double* r = right + s * 5;
    stage[s].b0 = Rounding::multiplyAdd(f, r[0] - l[0], l[0]);
    stage[s].b1 = Rounding::multiplyAdd(f, r[1] - l[1], l[1]);
    stage[s].b2 = Rounding::multiplyAdd(f, r[2] - l[2], l[2]);
    stage[s].a1 = Rounding::multiplyAdd(f, r[3] - l[3], l[3]);
    stage[s].a2 = Rounding::multiplyAdd(f, r[4] - l[4], l[4]);
  }
}
QUILLET_TWINS(Interpolate, interpolate);

}  // namespace

void BiquadCascade::load(const SectionTables& tables, int32_t cellIndex, double value) {
  loadAt(tables, cellIndex, value, tables.gridPoints < 2 ? 0.0 : gridCoordinate(tables, value));
}

void BiquadCascade::loadAt(const SectionTables& tables, int32_t cellIndex, double value,
                           double coordinate, InstructionSet instructions) {
  // Noted before the checks, so with a bound table a refused load also satisfies holds() and is
  // not tried again until an argument changes.
  cell = cellIndex;
  loadedTable = tables.coefficients;
  loadedPosition = position;
  loadedValueBits = bitsOf(value);
  const int32_t stages = tables.stages;
  const int32_t gridPoints = tables.gridPoints;
  const int32_t cells = gridPoints < 2 ? 1 : gridPoints - 1;
  // An unbound section, or a position or cell the table does not have, passes
  // the signal through rather than reading outside the table.
  if (tables.coefficients == nullptr || stages < 1 || stages > kMaxStages || position < 0 ||
      position >= tables.positions || cellIndex < 0 || cellIndex >= cells) {
    stageCount = 0;
    return;
  }

  const int32_t setSize = stages * 5;
  if (gridPoints < 2) {
    const double* set = tables.coefficients + position * setSize;
    for (int32_t s = 0; s < stages; ++s) {
      const double* c = set + s * 5;
      stage[s].b0 = c[0];
      stage[s].b1 = c[1];
      stage[s].b2 = c[2];
      stage[s].a1 = c[3];
      stage[s].a2 = c[4];
    }
  } else {
    // A value outside the cell gets the nearer end: cell 3 with coordinate 4.2 gives 1.2, clamped
    // to 1, the right end of cell 3.
    double f = coordinate - cellIndex;
    f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
    // Each cell stores both its ends, so neighbouring cells can disagree at the point they share.
    // With 2 stages, 4 cells, position 1 and cell 2, flatCell is 6, left starts at 120 and right
    // at 130.
    const int32_t flatCell = position * cells + cellIndex;
    const double* left = tables.coefficients + 2 * flatCell * setSize;
    const double* right = left + setSize;
    instructions.run<Interpolate>(stage, left, right, stages, f);
  }
  stageCount = stages;
}

void BiquadCascade::clearState() {
  // Covers the unused stages too, so a later load with more stages finds no old state in them.
  for (Biquad& s : stage) {
    for (int32_t c = 0; c < kMaxChannels; ++c) {
      s.s1[c] = 0.0;
      s.s2[c] = 0.0;
    }
  }
}

}  // namespace quillet
