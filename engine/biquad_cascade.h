// One filter instance: up to six stages run in order, loaded from a table.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/biquad.h"
#include "engine/double_bits.h"
#include "engine/section_tables.h"

namespace quillet {

constexpr int32_t kMaxStages = 6;

// A plain value: copying it copies coefficients and filter state alike.
struct BiquadCascade {
  int32_t position = 0;  // table position whose sets are loaded
  int32_t cell = 0;      // cell of the gain grid whose sets are loaded
  Biquad stage[kMaxStages];
  int32_t stageCount = 0;  // 0 until coefficients are loaded
  // What the coefficients were last loaded from, so that an unchanged setting
  // need not be loaded again: table, position and the value's bits (and
  // `cell`).
  const double* loadedTable = nullptr;
  int32_t loadedPosition = -1;
  uint64_t loadedValueBits = 0;

  // Loads the coefficients for `value` from `cell` at this cascade's position,
  // interpolating between the cell's two ends; a cell that does not contain the
  // value gives its end nearest to the value. Filter state is kept.
  void load(const SectionTables& tables, int32_t cell, double value);

  // load() with the value's grid coordinate (gridCoordinate(), unused for
  // tables without a grid) already known: the gain taper's arc cosine is
  // then not computed again. `fusedInstructions`: the processor has a fused
  // multiply-add instruction, so the interpolation's fused twin may run
  // (fused_target.h); the bits are the same either way.
  void loadAt(const SectionTables& tables, int32_t cell, double value, double coordinate,
              bool fusedInstructions = false);

  // True when load(tables, cell, value) would give the coefficients that are
  // there now: the last load had the same arguments at the same position.
  bool holds(const SectionTables& tables, int32_t cellIndex, double value) const {
    return loadedTable != nullptr && loadedTable == tables.coefficients &&
           loadedPosition == position && cell == cellIndex &&
           loadedValueBits == bitsOf(value);
  }

  // loadAt(), unless holds() says it would change nothing.
  void reload(const SectionTables& tables, int32_t cellIndex, double value, double coordinate,
              bool fusedInstructions = false) {
    if (!holds(tables, cellIndex, value)) {
      loadAt(tables, cellIndex, value, coordinate, fusedInstructions);
    }
  }

  void clearState();

  // One sample of one channel through the stages in use.
  double process(double x, int32_t channel) {
    for (int32_t i = 0; i < stageCount; ++i) {
      Biquad& s = stage[i];
      const double y = std::fma(s.b0, x, s.s1[channel]);
      s.s1[channel] = s.s2[channel] + std::fma(s.b1, x, -(s.a1 * y));
      s.s2[channel] = std::fma(s.b2, x, -(s.a2 * y));
      x = y;
    }
    return x;
  }

  // One frame of `channels` channels (1 or 2) in place: the same arithmetic as
  // process() on each channel, with the two channels' dependency chains
  // interleaved so that they overlap in the processor.
  void processFrame(double* x, int32_t channels) {
    if (channels != 2) {
      x[0] = process(x[0], 0);
      return;
    }
    double x0 = x[0];
    double x1 = x[1];
    for (int32_t i = 0; i < stageCount; ++i) {
      Biquad& s = stage[i];
      const double y0 = std::fma(s.b0, x0, s.s1[0]);
      const double y1 = std::fma(s.b0, x1, s.s1[1]);
      s.s1[0] = s.s2[0] + std::fma(s.b1, x0, -(s.a1 * y0));
      s.s1[1] = s.s2[1] + std::fma(s.b1, x1, -(s.a1 * y1));
      s.s2[0] = std::fma(s.b2, x0, -(s.a2 * y0));
      s.s2[1] = std::fma(s.b2, x1, -(s.a2 * y1));
      x0 = y0;
      x1 = y1;
    }
    x[0] = x0;
    x[1] = x1;
  }
};

}  // namespace quillet
