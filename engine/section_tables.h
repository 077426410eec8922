// Descriptors of the constant coefficient tables, one per section and rate.
#pragma once

#include <cstdint>

#include "engine/served_rates.h"

namespace quillet {

// Order of the sections, which is also the order of processing.
enum class SectionId : int32_t { HP = 0, LP = 1, HF = 2, HM = 3, LM = 4, LF = 5 };
constexpr int kNumSections = 6;

struct SectionTables {
  const double* coefficients = nullptr;  // first double of this rate's table
  int32_t positions = 0;
  int32_t gridPoints = 1;                // 1: no gain axis
  int32_t stages = 0;                    // stages per coefficient set, at most 6
  uint8_t tapered = 0;                   // gain axis uses the arc-cosine taper
  const uint8_t* boundaries = nullptr;   // flag table of this rate, or null
};

// The descriptor of one section at one served rate (an index of kServedRates).
SectionTables sectionTables(SectionId section, RateIndex rate);

}  // namespace quillet
