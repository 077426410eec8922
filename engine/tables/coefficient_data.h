// The constant coefficient and boundary-flag tables behind the section
// descriptors. Every array holds one table per served rate, of the same size,
// in the order of kServedRates (served_rates.h), so a descriptor for rate r
// points r table sizes past the start.
#pragma once

#include <cstdint>

#include "engine/served_rates.h"

namespace quillet {

// Doubles and flag bytes of one section's table at one rate.
constexpr int kHpTableDoubles = 6 * 3 * 5;
constexpr int kLpTableDoubles = 6 * 2 * 5;
constexpr int kHfTableDoubles = 11 * 128 * 2 * 2 * 5;
constexpr int kHmTableDoubles = 21 * 64 * 2 * 4 * 5;
constexpr int kLmTableDoubles = 21 * 64 * 2 * 4 * 5;
constexpr int kLfTableDoubles = 11 * 64 * 2 * 6 * 5;
constexpr int kHfFlagBytes = 11 * 128;
constexpr int kHmFlagBytes = 21 * 64;
constexpr int kLmFlagBytes = 21 * 64;
constexpr int kLfFlagBytes = 11 * 64;

// engine/tables/hp_lp_tables.cpp
extern const double kHpCoefficients[kNumServedRates * kHpTableDoubles];
extern const double kLpCoefficients[kNumServedRates * kLpTableDoubles];

// engine/generated/*.cpp, written by tools/designer
extern const double kHfCoefficients[kNumServedRates * kHfTableDoubles];
extern const double kHmCoefficients[kNumServedRates * kHmTableDoubles];
extern const double kLmCoefficients[kNumServedRates * kLmTableDoubles];
extern const double kLfCoefficients[kNumServedRates * kLfTableDoubles];
extern const uint8_t kHfBoundaries[kNumServedRates * kHfFlagBytes];
extern const uint8_t kHmBoundaries[kNumServedRates * kHmFlagBytes];
extern const uint8_t kLmBoundaries[kNumServedRates * kLmFlagBytes];
extern const uint8_t kLfBoundaries[kNumServedRates * kLfFlagBytes];

}  // namespace quillet
