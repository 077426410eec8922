#include "engine/magnitude_response.h"

#include <cmath>

#include "engine/biquad_cascade.h"
#include "engine/gain_axis.h"
#include "engine/section_target.h"

namespace quillet {
namespace {

// |H(e^jw)|^2 of one stage from cos w and cos 2w:
// |b0 + b1 z^-1 + b2 z^-2|^2 = b0^2 + b1^2 + b2^2 + 2 b1 (b0 + b2) cos w + 2 b0 b2 cos 2w,
// and the same for 1 + a1 z^-1 + a2 z^-2.
double stagePower(const Biquad& s, double cos1, double cos2) {
  const double numerator =
      s.b0 * s.b0 + s.b1 * s.b1 + s.b2 * s.b2 + 2.0 * s.b1 * (s.b0 + s.b2) * cos1 + 2.0 * s.b0 * s.b2 * cos2;
  const double denominator = 1.0 + s.a1 * s.a1 + s.a2 * s.a2 + 2.0 * s.a1 * (1.0 + s.a2) * cos1 + 2.0 * s.a2 * cos2;
  return numerator / denominator;
}

}  // namespace

void settledResponse(const EngineSettings& settings, double sampleRate, const double* frequencies,
                     double* decibels, int32_t count) {
  for (int32_t i = 0; i < count; ++i) decibels[i] = 0.0;
  const RateIndex rate = servedRateIndex(sampleRate);
  if (rate == kRateUnsupported || !settings.eqIn) return;

  // Each section's coefficients as a settled section holds them: its target
  // position, loaded at its target value from the cell that holds the value.
  BiquadCascade cascades[kNumSections];
  for (int32_t s = 0; s < kNumSections; ++s) {
    const auto id = static_cast<SectionId>(s);
    const SectionTables tables = sectionTables(id, rate);
    const SectionTarget target = sectionTarget(id, settings, tables.positions);
    cascades[s].position = target.position;
    cascades[s].load(tables, gridCell(tables, target.value), target.value);
  }

  const double radiansPerHz = 2.0 * 3.14159265358979323846 / sampleRate;
  for (int32_t i = 0; i < count; ++i) {
    const double cos1 = std::cos(radiansPerHz * frequencies[i]);
    const double cos2 = 2.0 * cos1 * cos1 - 1.0;
    double power = 1.0;
    for (const BiquadCascade& cascade : cascades) {
      for (int32_t k = 0; k < cascade.stageCount; ++k) power *= stagePower(cascade.stage[k], cos1, cos2);
    }
    const double db = 10.0 * std::log10(power);
    decibels[i] = db > kResponseFloorDb ? db : kResponseFloorDb;
  }
}

}  // namespace quillet
