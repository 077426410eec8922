// Builds a band's complete table for one rate in the engine's layout:
// position, then cell, then end (left, right), then stage, then coefficient;
// and its boundary flags, one byte per position and cell.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/designer/band_models.h"

namespace quillet::design {

struct BandTable {
  std::vector<double> coefficients;
  std::vector<uint8_t> boundaries;
};

BandTable buildBandTable(const BandDesigner& designer);

}  // namespace quillet::design
