#include "engine/filter_engine.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/gain_axis.h"
#include "engine/section_target.h"
#include "engine/stretch_ticks.h"
#include "numeric/instruction_set.h"

namespace quillet {
namespace {

int32_t clampInt(int32_t x, int32_t low, int32_t high) {
  return x < low ? low : (x > high ? high : x);
}

}  // namespace

FilterEngine::FilterEngine() { useKernel(chooseStageKernel()); }

void FilterEngine::useKernel(StageKernel kernel) {
  kernel_ = kernel;
  // The other loops' twins follow the kernel's instruction set.
  instructions_ = kernel.instructions;
  for (FilterSection& s : sections) {
    s.kernel = kernel;
    s.instructions = instructions_;
  }
}

bool FilterEngine::setSampleRate(int32_t controlInterval, double sampleRate) {
  rateIndex = servedRateIndex(sampleRate);
  if (rateIndex == kRateUnsupported) return false;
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
  for (int32_t s = 0; s < kNumSections; ++s) {
    FilterSection& filter = sections[s];
    const SectionTarget target = sectionTarget(static_cast<SectionId>(s), settings, filter.tables.positions);
    filter.targetPosition = target.position;
    filter.target = target.value;
  }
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
QUILLET_ALWAYS_INLINE float finiteOrZero(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= (bits & 0x7f800000u) == 0x7f800000u ? 0u : ~0u;
  std::memcpy(&x, &bits, sizeof bits);
  return x;
}

// A chunk of a stereo block taken into the engine in double, twice: the dry
// input the EQ-in mix reads, and the frames the sections filter in place (two
// stores from the same registers cost less than a copy of the chunk). One
// body, two twins (the fused one is AVX2 on x86-64, where it runs in wide
// lanes).
QUILLET_ALWAYS_INLINE void takeFrames(const float* left, const float* right,
                                      Frame* dry, Frame* wet, int32_t frames) {
#if defined(__arm__)
  // A VFP unit has no vector lanes for the test on the bits, which then costs
  // more than the conversion. The samples are converted as they are instead,
  // and x * 0 (0 for a finite x, NaN otherwise) summed over the chunk tells
  // whether one must be replaced: only then is the chunk taken again, sample
  // by sample.
  double notFinite = 0.0;
  for (int32_t t = 0; t < frames; ++t) {
    const double l = static_cast<double>(left[t]);
    const double r = static_cast<double>(right[t]);
    dry[t][0] = wet[t][0] = l;
    dry[t][1] = wet[t][1] = r;
    notFinite += l * 0.0;
    notFinite += r * 0.0;
  }
  if (notFinite == 0.0) return;
#endif
  for (int32_t t = 0; t < frames; ++t) {
    dry[t][0] = wet[t][0] = static_cast<double>(finiteOrZero(left[t]));
    dry[t][1] = wet[t][1] = static_cast<double>(finiteOrZero(right[t]));
  }
}
QUILLET_TWINS_WITHOUT_MULTIPLY_ADD(TakeFrames, takeFrames);

// One step of the EQ-in fade towards its target.
QUILLET_ALWAYS_INLINE double stepMix(double mix, double target, double step) {
  if (mix < target) return mix + step < target ? mix + step : target;
  if (mix > target) return mix - step > target ? mix - step : target;
  return mix;
}

template <class Rounding>
QUILLET_ALWAYS_INLINE float mixOutput(double mix, double wet, double dry) {
  return static_cast<float>(Rounding::multiplyAdd(mix, wet, (1.0 - mix) * dry));
}

// The EQ-in mix of a chunk into the block, the fade stepped frame by frame
// while it runs; answers the mix after the chunk. One body, three twins.
template <class Rounding>
QUILLET_ALWAYS_INLINE double mixFrames(double mix, double target, double step,
                                       const Frame* wet,
                                       const Frame* dry, float* left,
                                       float* right, int32_t frames) {
  if (mix == target) {
    for (int32_t t = 0; t < frames; ++t) {
      left[t] = mixOutput<Rounding>(mix, wet[t][0], dry[t][0]);
      right[t] = mixOutput<Rounding>(mix, wet[t][1], dry[t][1]);
    }
    return mix;
  }
  for (int32_t t = 0; t < frames; ++t) {
    mix = stepMix(mix, target, step);
    left[t] = mixOutput<Rounding>(mix, wet[t][0], dry[t][0]);
    right[t] = mixOutput<Rounding>(mix, wet[t][1], dry[t][1]);
  }
  return mix;
}

QUILLET_TWINS(MixFrames, mixFrames);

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
    instructions_.run<TakeFrames>(left, right, chunkDry_, chunkWet_, frames);
    filterChunk(frames, primeBudget);
    mixChunk(left, right, frames);
  }
}

void FilterEngine::filterChunk(int32_t frames, int32_t& primeBudget) {
  for (int32_t position = 0; position < frames;) {
    // The ticks due at this frame, in section order, as processFrame takes them.
    for (FilterSection& s : sections) {
      if (s.controlCounter == 0) s.update(primeBudget, 2);
    }
    const int32_t length = planStretch(frames - position, primeBudget);
    filterStretch(position, length);
    position += length;
  }
}

int32_t FilterEngine::planStretch(int32_t available, int32_t& primeBudget) {
  handOvers_.count = 0;
  StretchTicks ticks(sections, primeBudget);
  int32_t length = ticks.length(available);
  ticks.takeQuietTicks(length, primeBudget);
  // Ticks run ahead only where the whole chain runs in one call of the kernel.
  for (const FilterSection& s : sections) {
    if (s.fading || s.active.stageCount < 1) return length;
  }
  while (length < available && handOvers_.count < kMaxHandOvers &&
         (handOvers_.count == 0 ||
          length - handOvers_.frame[handOvers_.count - 1] >= kHandOverSpacing)) {
    const TicksAhead due(sections, primeBudget, length);
    if (!due.onlyLoad()) break;
    recordCoefficients(handOvers_.count);
    handOvers_.frame[handOvers_.count++] = length;
    due.run(sections, primeBudget);
    // On to the next tick of any section: a quiet one runs there as well.
    int32_t next = available;
    for (const FilterSection& s : sections) {
      const int32_t tick = length + framesUntilTickAfter(s, length);
      if (tick < next) next = tick;
    }
    length = next;
  }
  if (handOvers_.count > 0) recordCoefficients(handOvers_.count);
  return length;
}

void FilterEngine::recordCoefficients(int32_t set) {
  // In the order filterStretch() chains the stages.
  StageCoefficients* coefficients = handOvers_.sets[set];
  for (const FilterSection& s : sections) {
    for (int32_t i = 0; i < s.active.stageCount; ++i) {
      const Biquad& q = s.active.stage[i];
      *coefficients++ = {q.b0, q.b1, q.b2, q.a1, q.a2};
    }
  }
}

void FilterEngine::filterStretch(int32_t first, int32_t frames) {
  Frame* const wet = chunkWet_ + first;
  StageChain chain;
  if (handOvers_.count > 0) chain.handOvers = &handOvers_;
  Frame* tapped[kNumSections] = {};
  for (int32_t i = 0; i < kNumSections; ++i) {
    FilterSection& s = sections[i];
    if (s.fading || s.active.stageCount < 1) {
      kernel_.run(chain, wet, frames);
      chain.count = 0;
      s.filterStretch(wet, frames, fadeInput_);
      continue;
    }
    tapped[i] = s.historyTap(frames, tapSpare_[i]);
    chain.add(s.active, tapped[i]);
  }
  kernel_.run(chain, wet, frames);
  for (int32_t i = 0; i < kNumSections; ++i) {
    if (tapped[i] != nullptr) sections[i].finishStretch(tapped[i], frames);
  }
}

void FilterEngine::mixChunk(float* left, float* right, int32_t frames) {
  const double step = eqFadeLength > 0 ? 1.0 / eqFadeLength : 1.0;
  eqMix = instructions_.run<MixFrames>(eqMix, mixTarget(), step, chunkWet_, chunkDry_, left, right,
                                       frames);
}

void FilterEngine::processBlockFrameByFrame(float* const* channels, int32_t numChannels,
                                            int32_t numFrames) {
  if (numFrames < 1) return;
  // One primed switch per block for the whole engine.
  int32_t primeBudget = 1;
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
    for (int32_t c = 0; c < n; ++c) channels[c][t] = instructions_.isPlain() ? mixOutput<ProductRounded>(eqMix, wet[c], dry[c])
                                               : mixOutput<RoundedOnce>(eqMix, wet[c], dry[c]);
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
