// The constant coefficient and boundary-flag tables behind the section
// descriptors. Every array holds the 44100 Hz table followed directly by the
// 48000 Hz table of the same size, so a descriptor for rate r points r table
// sizes past the start.
#pragma once

#include <cstdint>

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
extern const double kHpCoefficients[2 * kHpTableDoubles];
extern const double kLpCoefficients[2 * kLpTableDoubles];

// engine/generated/*.cpp, written by tools/designer
extern const double kHfCoefficients[2 * kHfTableDoubles];
extern const double kHmCoefficients[2 * kHmTableDoubles];
extern const double kLmCoefficients[2 * kLmTableDoubles];
extern const double kLfCoefficients[2 * kLfTableDoubles];
extern const uint8_t kHfBoundaries[2 * kHfFlagBytes];
extern const uint8_t kHmBoundaries[2 * kHmFlagBytes];
extern const uint8_t kLmBoundaries[2 * kLmFlagBytes];
extern const uint8_t kLfBoundaries[2 * kLfFlagBytes];

}  // namespace quillet
