// One filter instance: up to six stages run in order, loaded from a table.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/biquad.h"
#include "engine/section_tables.h"
#include "engine/stage_step.h"
#include "numeric/double_bits.h"
#include "numeric/instruction_set.h"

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
  // then not computed again. `instructions` picks the interpolation's twin;
  // the bits are the same either way.
  void loadAt(const SectionTables& tables, int32_t cell, double value, double coordinate,
              InstructionSet instructions = InstructionSet::baseline());

  // True when load(tables, cell, value) would give the coefficients that are
  // there now: the last load had the same arguments at the same position.
  bool holds(const SectionTables& tables, int32_t cellIndex, double value) const {
    return loadedTable != nullptr && loadedTable == tables.coefficients &&
           loadedPosition == position && cell == cellIndex &&
           loadedValueBits == bitsOf(value);
  }

  // loadAt(), unless holds() says it would change nothing.
  void reload(const SectionTables& tables, int32_t cellIndex, double value, double coordinate,
              InstructionSet instructions = InstructionSet::baseline()) {
    if (!holds(tables, cellIndex, value)) {
      loadAt(tables, cellIndex, value, coordinate, instructions);
    }
  }

  void clearState();

  // One sample of one channel through the stages in use, rounded as
  // `instructions` round a multiply-add.
  double process(double x, int32_t channel,
                 InstructionSet instructions = InstructionSet::baseline()) {
    return instructions.isPlain() ? processRounded<ProductRounded>(x, channel)
                                  : processRounded<RoundedOnce>(x, channel);
  }

  // One frame of `channels` channels (1 or 2) in place: the same arithmetic as
  // process() on each channel, with the two channels' dependency chains side
  // by side so that they overlap in the processor.
  void processFrame(double* x, int32_t channels,
                    InstructionSet instructions = InstructionSet::baseline()) {
    if (instructions.isPlain()) {
      processFrameRounded<ProductRounded>(x, channels);
    } else {
      processFrameRounded<RoundedOnce>(x, channels);
    }
  }

 private:
  template <class Rounding>
  double processRounded(double x, int32_t channel) {
    for (int32_t i = 0; i < stageCount; ++i) {
      Biquad& s = stage[i];
      x = stageStepOf<Rounding>(s.b0, s.b1, s.b2, -s.a1, -s.a2, x, s.s1[channel], s.s2[channel]);
    }
    return x;
  }

  template <class Rounding>
  void processFrameRounded(double* x, int32_t channels) {
    if (channels != 2) {
      x[0] = processRounded<Rounding>(x[0], 0);
      return;
    }
    using Pair = DoublePairOf<Rounding>;
    Pair v = Pair::load(x);
    for (int32_t i = 0; i < stageCount; ++i) {
      Biquad& s = stage[i];
      Pair s1 = Pair::load(s.s1);
      Pair s2 = Pair::load(s.s2);
      v = stageStep(Pair::broadcast(s.b0), Pair::broadcast(s.b1), Pair::broadcast(s.b2),
                    Pair::broadcast(-s.a1), Pair::broadcast(-s.a2), v, s1, s2);
      s1.store(s.s1);
      s2.store(s.s2);
    }
    v.store(x);
  }
};

}  // namespace quillet
