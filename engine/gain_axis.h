// Where a gain value lies on a section's grid of coefficient sets.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/section_tables.h"
#include "numeric/portable_math.h"

namespace quillet {

// Clamps a gain value to [0, 1]; NaN counts as 0 so that it can never become a
// cell index.
inline double clampUnit(double value) {
  if (!(value >= 0.0)) return 0.0;
  return value > 1.0 ? 1.0 : value;
}

// The value's coordinate along the grid, 0 to gridPoints - 1: grid point k sits
// at k. Tapered tables space their grid points by (1 - cos(pi k / (G - 1))) / 2,
// so the inverse, acos(1 - 2v) / pi, spreads them evenly again. Needs
// gridPoints >= 2.
inline double gridCoordinate(const SectionTables& tables, double value) {
  double x = clampUnit(value);
  // 1 - 2x with x in [0, 1]: the product is exact, so this is the fused
  // multiply-add's single rounding without a call to glibc's fma on
  // processors that lack the instruction.
  if (tables.tapered) x = portableAcos(1.0 - 2.0 * x) * 0.3183098861837907;
  const double last = static_cast<double>(tables.gridPoints - 1);
  const double p = x * last;
  return p > last ? last : p;
}

// The cell of a grid coordinate (gridPoints >= 2).
inline int32_t cellOfCoordinate(const SectionTables& tables, double coordinate) {
  const int32_t cell = static_cast<int32_t>(coordinate);
  return cell < tables.gridPoints - 2 ? cell : tables.gridPoints - 2;
}

// The cell (0 to gridPoints - 2) whose two ends enclose the value; the right
// end of the axis belongs to the last cell. 0 for switched tables.
inline int32_t gridCell(const SectionTables& tables, double value) {
  if (tables.gridPoints < 2) return 0;
  return cellOfCoordinate(tables, gridCoordinate(tables, value));
}

}  // namespace quillet
