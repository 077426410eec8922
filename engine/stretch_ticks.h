// Where new coefficients take over inside a block.
//
// The engine runs a block in stretches of frames over which no section's
// coefficients or fade change, each stage through the whole stretch at once.
// A stretch starts after the control ticks due at its first frame have run;
// this class decides where it must end: before the next tick of a section
// whose tick would change something (its coefficients, value, cell or fade),
// so that the new coefficients take over exactly at that tick's frame, and
// where a fade ends. Ticks that would change nothing but `moving` (a section
// at rest) do not end a stretch: they are taken once for all the stretch.
#pragma once

#include <cstdint>

#include "engine/filter_section.h"
#include "engine/section_tables.h"

namespace quillet {

class StretchTicks {
 public:
  // Plans the stretch from the current frame of every section.
  StretchTicks(FilterSection (&sections)[kNumSections], int32_t primeBudget);

  // The frames of the stretch: at most `available`, at least one.
  int32_t length(int32_t available) const;

  // Takes the ticks of the sections at rest that fall inside a stretch of
  // `frames` frames (only `moving` changes): before the sections advance.
  void takeQuietTicks(int32_t frames, int32_t& primeBudget);

 private:
  FilterSection (&sections_)[kNumSections];
  TickPlan quietPlan_[kNumSections];
  bool quiet_[kNumSections];
};

}  // namespace quillet
