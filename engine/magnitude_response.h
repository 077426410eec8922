// The magnitude response of the six sections settled at a set of settings:
// the coefficient sets those settings select, evaluated on the unit circle.
// A picture of the curve needs no audio rendered, and shows what the filters
// do once every glide and crossfade has ended.
#pragma once

#include <cstdint>

#include "engine/engine_settings.h"

namespace quillet {

// decibels[i]: the level change, in dB, of a steady sine at frequencies[i] Hz
// at sampleRate. As heard: 0 dB everywhere at a rate without tables (the
// sections are inactive there) and with EQ In off. A zero of the response
// reads as kResponseFloorDb.
void settledResponse(const EngineSettings& settings, double sampleRate, const double* frequencies,
                     double* decibels, int32_t count);

constexpr double kResponseFloorDb = -240.0;

}  // namespace quillet
