#include "engine/filter_engine.h"

#include <climits>
#include <cmath>
#include <cstring>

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

// Positions of a band: 0 with the band out, else bandTablePosition of the
// frequency switch (counted from 1) and the band's shape or Q bit.
int32_t bandPosition(const FilterSection& section, int32_t frequency, int32_t maxFrequency,
                     uint8_t bit) {
  if (frequency < 2) return 0;
  const int32_t f = frequency < maxFrequency ? frequency : maxFrequency;
  return clampInt(bandTablePosition(f, bit), 0, lastPosition(section));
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

namespace {

// A sample taken into the engine: non-finite values become 0.
inline double engineInput(float x) { return std::isfinite(x) ? static_cast<double>(x) : 0.0; }

// The same on the bits (all exponent bits set: infinite or NaN), which lets a
// loop over a block run in vector registers.
inline float finiteOrZero(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= (bits & 0x7f800000u) == 0x7f800000u ? 0u : ~0u;
  std::memcpy(&x, &bits, sizeof bits);
  return x;
}

// One step of the EQ-in fade towards its target.
inline double stepMix(double mix, double target, double step) {
  if (mix < target) return mix + step < target ? mix + step : target;
  if (mix > target) return mix - step > target ? mix - step : target;
  return mix;
}

inline float mixOutput(double mix, double wet, double dry) {
  return static_cast<float>(std::fma(mix, wet, (1.0 - mix) * dry));
}

}  // namespace

void FilterEngine::processBlock(float* const* channels, int32_t numChannels, int32_t numFrames) {
  if (numFrames < 1) return;
  if (clampInt(numChannels, 0, kMaxChannels) != 2) {
    processBlockFrameByFrame(channels, numChannels, numFrames);
    return;
  }
  // One primed switch per block for the whole engine.
  int32_t primeBudget = 1;
  for (int32_t first = 0; first < numFrames; first += kChunkFrames) {
    const int32_t frames = numFrames - first < kChunkFrames ? numFrames - first : kChunkFrames;
    float* const left = channels[0] + first;
    float* const right = channels[1] + first;
    for (int32_t t = 0; t < frames; ++t) {
      chunkDry_[t][0] = static_cast<double>(finiteOrZero(left[t]));
      chunkDry_[t][1] = static_cast<double>(finiteOrZero(right[t]));
    }
    filterChunk(frames, primeBudget);
    mixChunk(left, right, frames);
  }
}

namespace {

// The control ticks inside a stretch, for the pipeline: those that only glide
// and reload coefficients are taken where they fall; one that would start a
// primed switch ends the stretch before its frame. A section whose next tick
// is quiet (changes nothing but `moving`) stays quiet through the stretch, so
// its ticks are not planned again: finish() applies them.
class StretchTicks {
 public:
  using Result = StagePipeline<PipelineVector, 2 * kNumSections * kMaxStages>::TickResult;

  StretchTicks(FilterSection (&sections)[kNumSections], int32_t& primeBudget)
      : sections_(sections), primeBudget_(primeBudget) {
    for (int32_t i = 0; i < kNumSections; ++i) {
      startCounter_[i] = sections[i].controlCounter;
      quietPlan_[i] = sections[i].planTick(primeBudget);
      quiet_[i] = sections[i].isQuiet(quietPlan_[i]);
    }
  }

  int32_t first() const { return nextAfter(0); }

  // The ticks of frame t (counted from the stretch's first frame).
  Result at(int32_t t) {
    bool due[kNumSections];
    TickPlan plans[kNumSections];
    for (int32_t i = 0; i < kNumSections; ++i) {
      FilterSection& s = sections_[i];
      due[i] = !quiet_[i] && (startCounter_[i] + t) % s.controlInterval == 0;
      if (!due[i]) continue;
      plans[i] = s.planTick(primeBudget_);
      if (plans[i].kind != TickPlan::kLoad) return {true, 0, 0};
    }
    uint32_t changed = 0;
    for (int32_t i = 0; i < kNumSections; ++i) {
      if (!due[i]) continue;
      if (!sections_[i].isQuiet(plans[i])) changed |= 1u << i;
      sections_[i].runTick(plans[i], primeBudget_);
    }
    return {false, changed, nextAfter(t)};
  }

  // After `frames` frames: the quiet sections take their ticks.
  void finish(int32_t frames) {
    for (int32_t i = 0; i < kNumSections; ++i) {
      FilterSection& s = sections_[i];
      if (quiet_[i] && s.framesUntilTick() < frames) s.runTick(quietPlan_[i], primeBudget_);
    }
  }

 private:
  // The first frame after t at which a section that is not quiet ticks.
  int32_t nextAfter(int32_t t) const {
    int32_t next = INT32_MAX;
    for (int32_t i = 0; i < kNumSections; ++i) {
      if (quiet_[i]) continue;
      const FilterSection& s = sections_[i];
      const int32_t frame = t + s.controlInterval - (startCounter_[i] + t) % s.controlInterval;
      next = frame < next ? frame : next;
    }
    return next;
  }

  FilterSection (&sections_)[kNumSections];
  int32_t& primeBudget_;
  int32_t startCounter_[kNumSections];
  TickPlan quietPlan_[kNumSections];
  bool quiet_[kNumSections];
};

}  // namespace

void FilterEngine::filterChunk(int32_t frames, int32_t& primeBudget) {
  int32_t position = 0;
  while (position < frames) {
    // The ticks due at this frame, in section order, as processFrame takes them.
    for (FilterSection& s : sections) {
      s.numChannels = 2;
      if (s.controlCounter == 0) s.update(primeBudget);
    }
    // A stretch goes at most to the end of a running fade; on the way, the
    // pipeline takes the ticks that only reload coefficients.
    int32_t end = frames;
    pipeline_.begin();
    bool pipelined = true;
    for (FilterSection& s : sections) {
      const int32_t unchanged = s.framesUntilFadeEnds();
      if (unchanged < end - position) end = position + unchanged;
      pipelined = pipelined && pipeline_.addSection(s);
    }
    if (pipelined) {
      const int32_t first = position;
      StretchTicks ticks(sections, primeBudget);
      const int32_t run = pipeline_.run(
          end - position,
          [this, first](int32_t t) -> const double* { return chunkDry_[first + t]; },
          [this, first](int32_t t, const double* wet) {
            StageVector1::load(wet).store(chunkWet_[first + t]);
          },
          ticks);
      pipeline_.finish();
      ticks.finish(run);
      for (FilterSection& s : sections) s.advance(run);
      position += run;
      continue;
    }
    // A section the pipeline cannot take (not bound): frame by frame, the
    // ticks of the first frame already taken.
    for (int32_t t = position; t < frames; ++t) {
      double* wet = chunkWet_[t];
      wet[0] = chunkDry_[t][0];
      wet[1] = chunkDry_[t][1];
      for (FilterSection& s : sections) {
        if (t == position) {
          s.filterFrame(wet, 2);
        } else {
          s.processFrame(wet, 2, primeBudget);
        }
      }
    }
    return;
  }
}

void FilterEngine::mixChunk(float* left, float* right, int32_t frames) {
  const double target = mixTarget();
  if (eqMix == target) {
    const double mix = eqMix;
    for (int32_t t = 0; t < frames; ++t) {
      left[t] = mixOutput(mix, chunkWet_[t][0], chunkDry_[t][0]);
      right[t] = mixOutput(mix, chunkWet_[t][1], chunkDry_[t][1]);
    }
    return;
  }
  const double step = eqFadeLength > 0 ? 1.0 / eqFadeLength : 1.0;
  for (int32_t t = 0; t < frames; ++t) {
    eqMix = stepMix(eqMix, target, step);
    left[t] = mixOutput(eqMix, chunkWet_[t][0], chunkDry_[t][0]);
    right[t] = mixOutput(eqMix, chunkWet_[t][1], chunkDry_[t][1]);
  }
}

void FilterEngine::processBlockFrameByFrame(float* const* channels, int32_t numChannels,
                                            int32_t numFrames) {
  // One primed switch per block for the whole engine.
  int32_t primeBudget = 1;
  if (numFrames < 1) return;
  const int32_t n = clampInt(numChannels, 0, kMaxChannels);
  const double target = mixTarget();
  const double step = eqFadeLength > 0 ? 1.0 / eqFadeLength : 1.0;
  for (int32_t t = 0; t < numFrames; ++t) {
    double dry[kMaxChannels] = {0.0, 0.0};
    double wet[kMaxChannels] = {0.0, 0.0};
    for (int32_t c = 0; c < n; ++c) {
      dry[c] = engineInput(channels[c][t]);
      wet[c] = dry[c];
    }
    for (FilterSection& s : sections) s.processFrame(wet, n, primeBudget);
    eqMix = stepMix(eqMix, target, step);
    for (int32_t c = 0; c < n; ++c) channels[c][t] = mixOutput(eqMix, wet[c], dry[c]);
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
