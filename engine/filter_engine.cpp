#include "engine/filter_engine.h"

#include <cmath>

#include "engine/gain_axis.h"

namespace quillet {
namespace {

int32_t clampInt(int32_t x, int32_t low, int32_t high) {
  return x < low ? low : (x > high ? high : x);
}

// A section's highest position, 0 while it is unbound.
int32_t lastPosition(const FilterSection& section) {
  return section.tables.positions > 0 ? section.tables.positions - 1 : 0;
}

// Positions of a band: 0 with the band out, else 2f - 3 + bit for frequency
// switch f (counted from 1) and the band's shape or Q bit.
int32_t bandPosition(const FilterSection& section, int32_t frequency, int32_t maxFrequency,
                     uint8_t bit) {
  if (frequency < 2) return 0;
  const int32_t f = frequency < maxFrequency ? frequency : maxFrequency;
  return clampInt(2 * f + (bit ? 1 : 0) - 3, 0, lastPosition(section));
}

// Switched filters: switch position p (1 to 6) is table position p - 1.
int32_t switchPosition(const FilterSection& section, int32_t position) {
  return clampInt(position - 1, 0, lastPosition(section) < 5 ? lastPosition(section) : 5);
}

}  // namespace

bool FilterEngine::setSampleRate(int32_t controlInterval, double sampleRate) {
  if (std::fabs(48000.0 - sampleRate) < 0.5) {
    rateIndex = kRate48000;
  } else if (std::fabs(44100.0 - sampleRate) < 0.5) {
    rateIndex = kRate44100;
  } else {
    rateIndex = kRateUnsupported;
    return false;
  }
  SectionTables tables[kNumSections];
  for (int32_t s = 0; s < kNumSections; ++s) {
    tables[s] = sectionTables(static_cast<SectionId>(s), static_cast<RateIndex>(rateIndex));
  }
  bind(tables, controlInterval, sampleRate);
  return true;
}

void FilterEngine::bind(const SectionTables (&tables)[kNumSections], int32_t controlInterval,
                        double sampleRate) {
  for (int32_t s = 0; s < kNumSections; ++s) {
    sections[s].bind(tables[s], controlInterval, sampleRate);
  }
  eqFadeLength = static_cast<int32_t>(std::lround(0.02 * sampleRate));
  applySettings(settings);
  reset();
}

void FilterEngine::applySettings(const EngineSettings& newSettings) {
  settings = newSettings;
  FilterSection& hp = section(SectionId::HP);
  FilterSection& lp = section(SectionId::LP);
  FilterSection& hf = section(SectionId::HF);
  FilterSection& hm = section(SectionId::HM);
  FilterSection& lm = section(SectionId::LM);
  FilterSection& lf = section(SectionId::LF);

  hp.targetPosition = switchPosition(hp, settings.hpPosition);
  hp.target = 0.0;
  lp.targetPosition = switchPosition(lp, settings.lpPosition);
  lp.target = 0.0;
  hf.targetPosition = bandPosition(hf, settings.hfFrequency, 6, settings.hfShape);
  hf.target = clampUnit(settings.hfGain);
  hm.targetPosition = bandPosition(hm, settings.hmFrequency, 11, settings.hmHighQ);
  hm.target = clampUnit(settings.hmGain);
  lm.targetPosition = bandPosition(lm, settings.lmFrequency, 11, settings.lmHighQ);
  lm.target = clampUnit(settings.lmGain);
  lf.targetPosition = bandPosition(lf, settings.lfFrequency, 6, settings.lfShape);
  lf.target = clampUnit(settings.lfGain);
}

void FilterEngine::reset() {
  for (FilterSection& s : sections) s.reset();
  eqMix = mixTarget();
}

void FilterEngine::processBlock(float* const* channels, int32_t numChannels, int32_t numFrames) {
  const double target = mixTarget();
  const double step = eqFadeLength > 0 ? 1.0 / eqFadeLength : 1.0;
  // One primed switch per block for the whole engine.
  int32_t primeBudget = 1;
  if (numFrames < 1) return;
  const int32_t n = clampInt(numChannels, 0, kMaxChannels);

  for (int32_t t = 0; t < numFrames; ++t) {
    double dry[kMaxChannels] = {0.0, 0.0};
    double wet[kMaxChannels] = {0.0, 0.0};
    for (int32_t c = 0; c < n; ++c) {
      const float x = channels[c][t];
      const double d = std::isfinite(x) ? static_cast<double>(x) : 0.0;
      dry[c] = d;
      wet[c] = d;
    }
    for (FilterSection& s : sections) s.processFrame(wet, n, primeBudget);

    if (eqMix < target) {
      eqMix = eqMix + step < target ? eqMix + step : target;
    } else if (eqMix > target) {
      eqMix = eqMix - step > target ? eqMix - step : target;
    }
    for (int32_t c = 0; c < n; ++c) {
      channels[c][t] = static_cast<float>(std::fma(eqMix, wet[c], (1.0 - eqMix) * dry[c]));
    }
  }
}

bool FilterEngine::isSettled() const {
  if (eqMix != mixTarget()) return false;
  for (const FilterSection& s : sections) {
    if (s.moving || s.fading || s.active.position != s.targetPosition) return false;
  }
  return true;
}

}  // namespace quillet
