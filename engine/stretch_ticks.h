// Where new coefficients take over inside a block.
//
// The engine runs a block in stretches of frames, each stage through a whole
// stretch at once. A stretch starts after the control ticks due at its first
// frame have run; StretchTicks decides where it must end: before the next
// tick of a section whose tick would change something (its coefficients,
// value, cell or fade), so that the new coefficients take over exactly at that
// tick's frame, and where a fade ends. Ticks that would change nothing but
// `moving` (a section at rest) do not end a stretch: they are taken once for
// all the stretch.
//
// Where no section fades, a tick that only loads coefficients depends on
// nothing the audio does: TicksAhead runs it before the audio of the frames
// up to it, so that the stretch goes on through it and the kernel hands the
// new coefficients over at its frame (HandOvers) without stopping.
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

// Frames from `offset` frames after a section's current frame to its next
// control tick after that.
inline int32_t framesUntilTickAfter(const FilterSection& section, int32_t offset) {
  return section.controlInterval - (section.controlCounter + offset) % section.controlInterval;
}

// The ticks due `offset` frames after the sections' current frame, planned.
class TicksAhead {
 public:
  TicksAhead(const FilterSection (&sections)[kNumSections], int32_t primeBudget, int32_t offset);

  // True when each of them only loads coefficients: none starts a switch, so
  // none needs the audio before it.
  bool onlyLoad() const { return onlyLoad_; }

  // Runs them (only when onlyLoad()).
  void run(FilterSection (&sections)[kNumSections], int32_t& primeBudget) const;

 private:
  TickPlan plan_[kNumSections];
  bool due_[kNumSections];
  bool onlyLoad_ = true;
};

}  // namespace quillet
