// Where a set of engine settings puts each section once it has settled: the
// table position it plays and the gain value on that position's grid. The
// engine sets its sections' targets by this rule, and the magnitude response
// reads the same coefficient sets by it.
#pragma once

#include <cstdint>

#include "engine/engine_settings.h"
#include "engine/section_tables.h"

namespace quillet {

struct SectionTarget {
  int32_t position = 0;  // 0 to positions - 1
  double value = 0.0;    // gain value 0..1; 0 for the switched filters
};

// `positions`: how many positions the section's bound table has (0 while
// unbound).
SectionTarget sectionTarget(SectionId section, const EngineSettings& settings, int32_t positions);

}  // namespace quillet
