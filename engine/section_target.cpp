#include "engine/section_target.h"

#include "engine/gain_axis.h"

namespace quillet {
namespace {

int32_t clampInt(int32_t x, int32_t low, int32_t high) {
  return x < low ? low : (x > high ? high : x);
}

// A section's highest position, 0 while it is unbound.
int32_t lastPosition(int32_t positions) { return positions > 0 ? positions - 1 : 0; }

// Positions of a band: 0 with the band out, else bandTablePosition of the
// frequency switch (counted from 1) and the band's shape or Q bit.
int32_t bandPosition(int32_t positions, int32_t frequency, int32_t maxFrequency, uint8_t bit) {
  if (frequency < 2) return 0;
  const int32_t f = frequency < maxFrequency ? frequency : maxFrequency;
  return clampInt(bandTablePosition(f, bit), 0, lastPosition(positions));
}

// Switched filters: switch position p (1 to 6) is table position p - 1.
int32_t switchPosition(int32_t positions, int32_t position) {
  const int32_t last = lastPosition(positions);
  return clampInt(position - 1, 0, last < 5 ? last : 5);
}

}  // namespace

SectionTarget sectionTarget(SectionId section, const EngineSettings& settings, int32_t positions) {
  SectionTarget target;
  switch (section) {
    case SectionId::HP:
      target.position = switchPosition(positions, settings.hpPosition);
      break;
    case SectionId::LP:
      target.position = switchPosition(positions, settings.lpPosition);
      break;
    case SectionId::HF:
      target.position = bandPosition(positions, settings.hfFrequency, 6, settings.hfShape);
      target.value = clampUnit(settings.hfGain);
      break;
    case SectionId::HM:
      target.position = bandPosition(positions, settings.hmFrequency, 11, settings.hmHighQ);
      target.value = clampUnit(settings.hmGain);
      break;
    case SectionId::LM:
      target.position = bandPosition(positions, settings.lmFrequency, 11, settings.lmHighQ);
      target.value = clampUnit(settings.lmGain);
      break;
    case SectionId::LF:
      target.position = bandPosition(positions, settings.lfFrequency, 6, settings.lfShape);
      target.value = clampUnit(settings.lfGain);
      break;
  }
  return target;
}

}  // namespace quillet
