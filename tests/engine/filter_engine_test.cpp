/*
 * Runs the whole engine on noise and checks both its output and the state it keeps. Settings only
 * set targets; processing a block then moves positions, gains and the EQ-in mix towards them, the
 * sections at control ticks 16 frames apart and the mix at each frame. Where the right output has
 * no simple formula, a copy of the engine is taken at the point of interest and given the same or
 * an equivalent input, and the two must agree exactly. Noise blocks are repeatable by seed, so a
 * second block with the same seed serves as the unprocessed input.
 */
#include "engine/filter_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

#include "tests/engine/test_signal.h"

namespace quillet {
namespace {

using test::Noise;

// The settings go in before the rate is set, so the engine starts at its targets: an engine built
// with eqIn at 0 is bypassed from its first sample, with no fade. Settings applied after this call
// are approached by fades and glides.
std::unique_ptr<FilterEngine> boundEngine(double rate, const EngineSettings& settings = {}) {
  auto engine = std::make_unique<FilterEngine>();
  engine->applySettings(settings);
  EXPECT_TRUE(engine->setSampleRate(16, rate));
  return engine;
}

// A stereo block of noise, and the pointers processBlock takes.
struct Block {
  std::vector<float> left, right;
  // These point into this object's own vectors, so a copied Block would still refer to the samples
  // of the original. processBlock writes its output over the same samples.
  float* channels[2];
  explicit Block(int32_t frames, uint32_t seed = 1) : left(frames), right(frames) {
    Noise noise(seed);
    for (int32_t i = 0; i < frames; ++i) {
      // Both channels draw in turn from one generator, so left and right differ, while an equal
      // seed and length give an equal block.
      left[i] = noise.nextFloat();
      right[i] = noise.nextFloat();
    }
    channels[0] = left.data();
    channels[1] = right.data();
  }
  int32_t frames() const { return static_cast<int32_t>(left.size()); }
};

// The output is dropped; callers look only at the state the engine is left in.
void run(FilterEngine& engine, int32_t frames, uint32_t seed = 1) {
  Block block(frames, seed);
  engine.processBlock(block.channels, 2, frames);
}

TEST(FilterEngine, AcceptsOnlyRatesWithinHalfAHertzOf44100And48000) {
  struct Case {
    double rate;
    int32_t rateIndex;
    int32_t fadeLength;
  };
  // Both fade lengths are 20 ms: 0.02 * 44100 = 882 and 0.02 * 48000 = 960.
  for (const Case& c : {Case{44100.0, 0, 882}, Case{44100.4, 0, 882}, Case{44099.6, 0, 882},
                        Case{48000.0, 1, 960}, Case{47999.6, 1, 960}}) {
    FilterEngine* engine = new FilterEngine;
    const bool accepted = engine->setSampleRate(16, c.rate);
    EXPECT_EQ(accepted, c.rateIndex >= 0) << c.rate;
    EXPECT_EQ(engine->rateIndex, c.rateIndex) << c.rate;
    if (accepted) {
      EXPECT_EQ(engine->eqFadeLength, c.fadeLength);
      EXPECT_EQ(engine->section(SectionId::HM).positionFadeLength, c.fadeLength);
    }
    delete engine;
  }
}

TEST(FilterEngine, RefusedRateKeepsEverythingButTheRateIndex) {
  EngineSettings settings;
  settings.hpPosition = 4;
  settings.hmFrequency = 5;
  settings.hmGain = 0.8;
  // The limit itself is refused: 44100.5 is exactly half a hertz off, where 44100.4 was accepted
  // above.
  for (double bad : {44100.5, 47999.4, 96000.0, 0.0, -48000.0}) {
    auto engine = boundEngine(48000.0, settings);
    run(*engine, 300);
    // Copied after 300 frames, so filter state, history and counters are all in use when the
    // refused call comes; any of them being reset would make the outputs below differ.
    auto untouched = std::make_unique<FilterEngine>(*engine);
    EXPECT_FALSE(engine->setSampleRate(16, bad)) << bad;
    EXPECT_EQ(engine->rateIndex, kRateUnsupported);
    // This and the smoothing still belong to 48000, although the rate index now says unsupported.
    EXPECT_EQ(engine->eqFadeLength, 960);
    EXPECT_EQ(engine->section(SectionId::HF).smoothing, 0.9834714538216175);

    Block a(2000, 7), b(2000, 7);
    engine->processBlock(a.channels, 2, a.frames());
    untouched->processBlock(b.channels, 2, b.frames());
    EXPECT_EQ(a.left, b.left) << bad;
    EXPECT_EQ(a.right, b.right) << bad;
  }
}

TEST(FilterEngine, SettledAfterTheFirstBlockAndUnsettledByEveryKindOfChange) {
  auto engine = boundEngine(44100.0);
  EXPECT_FALSE(engine->isSettled());  // the first tick has not run yet
  run(*engine, 64);
  EXPECT_TRUE(engine->isSettled());
  for (const FilterSection& s : engine->sections) EXPECT_FALSE(s.fading);

  // Returns the frames it took, a multiple of 64. A result below maxFrames means that the engine
  // settled; one at or above it may mean that the loop gave up.
  auto settleWithin = [&](int32_t maxFrames) {
    int32_t frames = 0;
    while (!engine->isSettled() && frames < maxFrames) {
      run(*engine, 64, frames);
      frames += 64;
    }
    return frames;
  };

  EngineSettings settings;
  settings.hfFrequency = 4;
  engine->applySettings(settings);
  EXPECT_FALSE(engine->isSettled());  // HF's position differs from its target
  EXPECT_LT(settleWithin(5000), 5000);

  settings.hfGain = 0.7;
  engine->applySettings(settings);
  run(*engine, 64);
  // The gain glides, so the four ticks in this block leave it short of 0.7.
  EXPECT_FALSE(engine->isSettled());
  EXPECT_LT(settleWithin(200000), 200000);

  settings.eqIn = 0;
  engine->applySettings(settings);
  EXPECT_FALSE(engine->isSettled());
  // Thirteen blocks give 832 frames, too few for 883, so the fourteenth ends the fade at 14 * 64 =
  // 896.
  EXPECT_EQ(settleWithin(5000), 896);  // 883 frames, in blocks of 64

  // A reset jumps to the targets; the first block settles without a fade.
  settings.lmFrequency = 7;
  settings.lmGain = 0.2;
  engine->applySettings(settings);
  engine->reset();
  // The value is already at its target before any block has run, so there is nothing left to
  // glide.
  EXPECT_EQ(engine->section(SectionId::LM).value, 0.2);
  run(*engine, 64);
  EXPECT_TRUE(engine->isSettled());
  for (const FilterSection& s : engine->sections) EXPECT_FALSE(s.fading);
}

TEST(FilterEngine, EqInFadeEndsExactlyAtZeroAndOne) {
  struct Case {
    double rate;
    int32_t frames;
  };
  // At 44100 the fade takes one frame more than its length. Adding the rounded step 1 / 882 for
  // 882 frames stops just short of the end, and frame 883 lands on it exactly; at 48000 the 960
  // steps are enough.
  for (const Case& c : {Case{44100.0, 883}, Case{48000.0, 960}}) {
    EngineSettings settings;
    auto engine = boundEngine(c.rate, settings);
    run(*engine, 100);
    // Out first, then in: the engine starts with the mix at 1, and the second pass needs the exact
    // 0 that the first one ends on.
    for (uint8_t eqIn : {0, 1}) {
      settings.eqIn = eqIn;
      engine->applySettings(settings);
      const double step = 1.0 / engine->eqFadeLength;
      for (int32_t i = 1; i <= c.frames; ++i) {
        // Blocks of one frame let the mix be read after every step.
        run(*engine, 1, i);
        if (i == 1) {
          // Exact equality holds here because the fade starts from exactly 0 or 1 and moves on its
          // very first frame, without waiting for a tick.
          EXPECT_EQ(engine->eqMix, eqIn ? step : 1.0 - step);
        }
        if (i < c.frames) {
          ASSERT_NE(engine->eqMix, eqIn ? 1.0 : 0.0) << c.rate << " frame " << i;
        }
      }
      EXPECT_EQ(engine->eqMix, eqIn ? 1.0 : 0.0) << c.rate;
      EXPECT_TRUE(engine->isSettled());
    }
  }
}

TEST(FilterEngine, BypassedEngineOutputsTheInputAndFiltersKeepRunning) {
  EngineSettings settings;
  settings.eqIn = 0;
  settings.hfFrequency = 3;
  auto engine = boundEngine(44100.0, settings);
  Block block(500, 3), input(500, 3);
  engine->processBlock(block.channels, 2, block.frames());
  EXPECT_EQ(block.left, input.left);
  EXPECT_EQ(block.right, input.right);
  // State in the first stage shows that the filters ran although none of their output is heard, so
  // switching the EQ in later does not start them from silence.
  EXPECT_NE(engine->section(SectionId::HF).active.stage[0].s1[0], 0.0);
}

TEST(FilterEngine, NonFiniteSamplesAreFilteredAsZeroInBothPaths) {
  EngineSettings settings;
  settings.hpPosition = 3;
  settings.hmFrequency = 6;
  settings.hmGain = 0.9;
  auto engine = boundEngine(44100.0, settings);
  run(*engine, 400);
  // Half-way through an EQ-in fade both the filtered and the dry path are heard.
  settings.eqIn = 0;
  engine->applySettings(settings);
  run(*engine, 400);
  // 400 of the 882 fade frames have passed, which leaves the mix near 1 - 400 / 882 = 0.55.
  ASSERT_GT(engine->eqMix, 0.3);
  auto reference = std::make_unique<FilterEngine>(*engine);

  Block poisoned(64, 5), clean(64, 5);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  poisoned.left[3] = nan;
  poisoned.left[4] = inf;
  poisoned.right[4] = -inf;
  poisoned.right[40] = nan;
  // Zeros at exactly the poisoned places, so the two blocks are equal once non-finite samples
  // count as zero.
  clean.left[3] = clean.left[4] = clean.right[4] = clean.right[40] = 0.0f;
  engine->processBlock(poisoned.channels, 2, 64);
  reference->processBlock(clean.channels, 2, 64);
  // A NaN in the output would fail this too, since NaN is not equal even to itself.
  EXPECT_EQ(poisoned.left, clean.left);
  EXPECT_EQ(poisoned.right, clean.right);
  for (float x : poisoned.left) EXPECT_TRUE(std::isfinite(x));

  // The filter states saw zeros: what follows is the same too.
  Block after(3000, 9), afterReference(3000, 9);
  engine->processBlock(after.channels, 2, 3000);
  reference->processBlock(afterReference.channels, 2, 3000);
  EXPECT_EQ(after.left, afterReference.left);
  EXPECT_EQ(after.right, afterReference.right);
}

TEST(FilterEngine, MonoBlockLeavesTheSecondChannelsStateAlone) {
  EngineSettings settings;
  settings.lfFrequency = 4;
  settings.lfGain = 0.8;
  auto engine = boundEngine(48000.0, settings);
  run(*engine, 1000);
  auto before = std::make_unique<FilterEngine>(*engine);

  Block block(500, 11);
  // Both pointers are passed but only one channel is announced, so the second buffer must be
  // neither filtered nor written.
  engine->processBlock(block.channels, 1, 500);
  for (int32_t s = 0; s < kNumSections; ++s) {
    const BiquadCascade& now = engine->sections[s].active;
    const BiquadCascade& then = before->sections[s].active;
    for (int32_t i = 0; i < now.stageCount; ++i) {
      EXPECT_EQ(now.stage[i].s1[1], then.stage[i].s1[1]);
      EXPECT_EQ(now.stage[i].s2[1], then.stage[i].s2[1]);
    }
  }
  // The first channel's state did move; without this check, an engine that did nothing would pass
  // the loop above.
  EXPECT_NE(engine->section(SectionId::HP).active.stage[0].s1[0],
            before->section(SectionId::HP).active.stage[0].s1[0]);
  Block untouched(500, 11);
  EXPECT_EQ(block.right, untouched.right);
}

TEST(FilterEngine, BlocksWithoutFramesOrChannels) {
  EngineSettings settings;
  auto engine = boundEngine(44100.0, settings);
  // Five frames put the control counter between two ticks, so a tick that wrongly ran or a counter
  // that was reset would show.
  run(*engine, 5);
  settings.eqIn = 0;
  settings.hpPosition = 5;
  engine->applySettings(settings);

  // No frames: nothing moves, not even the control tick.
  engine->processBlock(nullptr, 2, 0);
  EXPECT_EQ(engine->eqMix, 1.0);
  EXPECT_EQ(engine->section(SectionId::HP).controlCounter, 5);
  EXPECT_FALSE(engine->section(SectionId::HP).fading);

  // No channels: counters, fades and the mix advance.
  engine->processBlock(nullptr, 0, 100);
  const FilterSection& hp = engine->section(SectionId::HP);
  // 105 % 16 = 9, counting on from the 5 frames run before.
  EXPECT_EQ(hp.controlCounter, 105 % 16);
  EXPECT_EQ(hp.historyWrite, 105);
  EXPECT_TRUE(hp.fading);
  EXPECT_EQ(hp.active.position, 4);
  EXPECT_EQ(hp.fadeCounter, 105 - 16);  // the switch came at the tick of frame 16
  // The mix counts all 100 frames since the settings changed, while the section's fade counts only
  // the 89 since its tick. The tolerance covers the rounding of 100 added steps.
  EXPECT_NEAR(engine->eqMix, 1.0 - 100.0 / 882, 1e-12);
}

TEST(FilterEngine, OneSwitchPerBlockTakenInSectionOrder) {
  auto engine = boundEngine(44100.0);
  run(*engine, 64);
  EngineSettings settings;
  settings.lpPosition = 2;
  settings.hpPosition = 3;
  settings.hfFrequency = 5;
  engine->applySettings(settings);

  // Four ticks fall in this block, yet only one section may switch. HP goes first because of its
  // place among the sections, not because of the order in which the settings were assigned.
  run(*engine, 64);
  const FilterSection& hp = engine->section(SectionId::HP);
  const FilterSection& lp = engine->section(SectionId::LP);
  const FilterSection& hf = engine->section(SectionId::HF);
  EXPECT_TRUE(hp.fading);
  EXPECT_EQ(hp.active.position, 2);
  for (const FilterSection* waiting : {&lp, &hf}) {
    EXPECT_FALSE(waiting->fading);
    // A waiting section keeps its old position and stays marked as moving, so a later block picks
    // it up.
    EXPECT_TRUE(waiting->moving);
  }
  EXPECT_EQ(lp.active.position, 5);
  EXPECT_EQ(hf.active.position, 0);

  // HP's fade of 882 frames is still running here. The limit is on switches started in a block,
  // not on fades running side by side.
  run(*engine, 64);
  EXPECT_TRUE(lp.fading);
  EXPECT_EQ(lp.active.position, 1);
  EXPECT_FALSE(hf.fading);
  run(*engine, 64);
  EXPECT_TRUE(hf.fading);
  EXPECT_EQ(hf.active.position, 7);
  EXPECT_FALSE(engine->isSettled());
}

TEST(FilterEngine, SettingsMapOntoTablePositionsWithClamping) {
  struct Case {
    EngineSettings settings;
    int32_t positions[kNumSections];
  };
  auto make = [](int hp, int lp, int hf, int hfShape, int hm, int hmQ, int lm, int lmQ, int lf,
                 int lfShape) {
    EngineSettings s;
    s.hpPosition = hp;
    s.lpPosition = lp;
    s.hfFrequency = hf;
    s.hfShape = static_cast<uint8_t>(hfShape);
    s.hmFrequency = hm;
    s.hmHighQ = static_cast<uint8_t>(hmQ);
    s.lmFrequency = lm;
    s.lmHighQ = static_cast<uint8_t>(lmQ);
    s.lfFrequency = lf;
    s.lfShape = static_cast<uint8_t>(lfShape);
    return s;
  };
  // HP and LP map to the setting minus 1. In the other sections frequency 1 has a single position
  // whatever the shape or Q, and each higher one has two, at 2 * (frequency - 2) + 1 plus the
  // switch: frequency 11 with high Q gives 2 * 9 + 1 + 1 = 20. Settings are clamped before this,
  // so frequency 12 gives 20 as well.
  const Case cases[] = {
      {make(1, 6, 1, 0, 1, 0, 1, 0, 1, 1), {0, 5, 0, 0, 0, 0}},
      {make(0, 7, 1, 1, 0, 1, -3, 1, 1, 0), {0, 5, 0, 0, 0, 0}},
      {make(-5, 99, 2, 0, 2, 0, 2, 1, 2, 0), {0, 5, 1, 1, 2, 1}},
      {make(4, 3, 6, 1, 11, 1, 11, 0, 6, 1), {3, 2, 10, 20, 19, 10}},
      {make(6, 1, 9, 1, 40, 1, 12, 1, 7, 0), {5, 0, 10, 20, 20, 9}},
  };
  FilterEngine* engine = new FilterEngine;
  ASSERT_TRUE(engine->setSampleRate(16, 48000.0));
  for (const Case& c : cases) {
    // Targets follow at once, so no block is needed between cases.
    engine->applySettings(c.settings);
    for (int32_t s = 0; s < kNumSections; ++s) {
      EXPECT_EQ(engine->sections[s].targetPosition, c.positions[s]) << "section " << s;
    }
  }
  EngineSettings gains;
  gains.hfGain = -0.5;
  gains.hmGain = 1.5;
  // NaN fails every ordered comparison, so a plain range check can let it through; as a target it
  // would spread into the value and the coefficients.
  gains.lmGain = std::numeric_limits<double>::quiet_NaN();
  gains.lfGain = 0.25;
  engine->applySettings(gains);
  EXPECT_EQ(engine->section(SectionId::HF).target, 0.0);
  EXPECT_EQ(engine->section(SectionId::HM).target, 1.0);
  EXPECT_EQ(engine->section(SectionId::LM).target, 0.0);
  EXPECT_EQ(engine->section(SectionId::LF).target, 0.25);
  delete engine;
}

TEST(FilterEngine, HfGainSweepGlidesThroughEveryCellWithoutACrossfade) {
  EngineSettings settings;
  settings.hfFrequency = 4;
  settings.hfShape = 1;
  settings.hfGain = 0.0;
  auto engine = boundEngine(44100.0, settings);
  settings.hfGain = 1.0;
  engine->applySettings(settings);
  // A reference into the engine, so it shows the new state after each block.
  const FilterSection& hf = engine->section(SectionId::HF);
  int32_t lastCell = 0;
  for (int32_t block = 0; block < 200; ++block) {
    run(*engine, 64, block);
    ASSERT_FALSE(hf.fading);
    // The cell may stay or rise but not fall back, as the gain only moves upwards.
    ASSERT_GE(hf.active.cell, lastCell);
    lastCell = hf.active.cell;
  }
  // The last cell holds the end of the travel: a gain of 1.0 sits at its upper edge, not in a cell
  // 128.
  EXPECT_EQ(lastCell, 127);
}

TEST(FilterEngine, UnboundEnginePassesAudioThrough) {
  // No rate is set, so no tables are bound and the positions chosen below have no coefficients to
  // load.
  auto engine = std::make_unique<FilterEngine>();
  EngineSettings settings;
  settings.hpPosition = 4;
  settings.hfFrequency = 3;
  engine->applySettings(settings);
  Block block(300, 4), input(300, 4);
  block.left[7] = std::numeric_limits<float>::quiet_NaN();
  // The NaN still comes out as zero, even with no filter in the path.
  input.left[7] = 0.0f;
  engine->processBlock(block.channels, 2, block.frames());
  EXPECT_EQ(block.left, input.left);
  EXPECT_EQ(block.right, input.right);
}

// Frequency response of the chain from the loaded coefficients.
std::complex<double> chainResponse(const FilterEngine& engine, double hz, double rate) {
  // Radians per sample, so z1 is a delay of one sample: 12000 Hz at a rate of 48000 gives a
  // quarter turn, z1 = -i and z2 = -1.
  const double w = 2.0 * 3.141592653589793 * hz / rate;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> h = 1.0;
  for (const FilterSection& s : engine.sections) {
    for (int32_t i = 0; i < s.active.stageCount; ++i) {
      const Biquad& q = s.active.stage[i];
      // The feedback terms are added here because the recurrence subtracts a1 and a2 times the
      // output. Only the active cascades are read, so the result describes the sound only when no
      // section is fading.
      h *= (q.b0 + q.b1 * z1 + q.b2 * z2) / (1.0 + q.a1 * z1 + q.a2 * z2);
    }
  }
  return h;
}

TEST(FilterEngine, DefaultChainIsNearlyFlatAndDoesNotInvert) {
  for (double rate : {44100.0, 48000.0}) {
    auto engine = boundEngine(rate);
    // Sixteen frames are one full control period, so the first tick has run before the
    // coefficients are read.
    run(*engine, 16);
    double lowest = 1e9, highest = -1e9;
    // Steps of 2 percent space the roughly 350 points evenly in pitch, so the low end is covered
    // as densely as the top.
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.02) {
      const std::complex<double> h = chainResponse(*engine, hz, rate);
      const double db = 20.0 * std::log10(std::abs(h));
      lowest = std::min(lowest, db);
      highest = std::max(highest, db);
      // A phase within a quarter turn keeps the real part positive; an inverted chain would sit
      // near half a turn.
      EXPECT_LT(std::abs(std::arg(h)), 3.141592653589793 / 2) << rate << " Hz " << hz;
    }
    EXPECT_GT(lowest, -0.4) << rate;
    EXPECT_LT(highest, 0.4) << rate;

    // The engine's own output agrees: an impulse comes out positive.
    Block impulse(64);
    std::fill(impulse.left.begin(), impulse.left.end(), 0.0f);
    impulse.left[0] = 1.0f;
    engine->processBlock(impulse.channels, 1, 64);
    // Each stage passes b0 times its input straight to its output, so the impulse appears in the
    // very first sample.
    EXPECT_GT(impulse.left[0], 0.5f);
  }
}

}  // namespace
}  // namespace quillet
