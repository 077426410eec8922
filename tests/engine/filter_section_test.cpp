/*
 * Tests a section that filters stereo frames with one coefficient set at a time and crossfades to
 * another when a jump would be heard. Each test binds a section to small generated tables, changes
 * a target, then steps frames and checks the section's public state or its exact output. Changes
 * take effect on control ticks, one frame in 16, so many expected frame numbers are multiples of
 * 16. Starting a fade also spends one unit of a budget the caller passes by reference, which lets
 * tests hold a fade back or allow it.
 */
#include "engine/filter_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/engine/synthetic_tables.h"
#include "tests/engine/test_signal.h"

namespace quillet {
namespace {

using test::Noise;
using test::SyntheticTables;

constexpr double kPi = 3.141592653589793;

// Grid value of point k on a tapered axis of G points.
double taperedPoint(double k, int32_t gridPoints) {
  // A half-integer k gives a value inside a cell, where rounding cannot tip it into a neighbour.
  // With 65 points, k = 32 gives (1 - cos(pi / 2)) / 2 = 0.5.
  return (1.0 - std::cos(kPi * k / (gridPoints - 1))) / 2.0;
}

// Targets are set before the bind because binding resets the section to them; set afterwards, they
// would be reached by a fade or a glide instead.
std::unique_ptr<FilterSection> boundSection(const SectionTables& tables, double rate,
                                            int32_t position = 0, double gain = 0.5) {
  auto section = std::make_unique<FilterSection>();
  section->targetPosition = position;
  section->target = gain;
  section->bind(tables, 16, rate);
  return section;
}

// Runs one stereo frame with a fresh budget, as if each frame were a block.
void runFrame(FilterSection& section, double* frame) {
  // One unit is enough for a single fade to start, so the budget never delays a change in tests
  // that use this helper.
  int32_t budget = 1;
  section.processFrame(frame, 2, budget);
}

TEST(FilterSection, CellOfAValueOnLinearAndTaperedAxes) {
  SectionTables linear;
  linear.gridPoints = 129;
  SectionTables tapered;
  tapered.gridPoints = 65;
  tapered.tapered = 1;
  SectionTables switched;

  struct Case {
    const SectionTables* tables;
    double value;
    int32_t cell;
  };
  // A value on a grid point belongs to the cell on its right: on 129 linear points, 0.5 * 128 =
  // 64. The top end has no such cell, so 1.0 and above fall in the last one, 127. Negative values
  // and NaN give cell 0, which keeps the table index in range.
  const Case cases[] = {
      {&linear, 0.0, 0},
      {&linear, -0.25, 0},
      {&linear, 0.5, 64},
      {&linear, 3.5 / 128, 3},
      {&linear, 0.9999, 127},
      {&linear, 1.0, 127},
      {&linear, 2.0, 127},
      {&linear, NAN, 0},
      {&tapered, 0.0, 0},
      {&tapered, 0.5, 32},
      {&tapered, 1.0, 63},
      {&tapered, 1.5, 63},
      {&tapered, taperedPoint(0.5, 65), 0},
      {&tapered, taperedPoint(15.5, 65), 15},
      {&tapered, taperedPoint(16.5, 65), 16},
      {&tapered, taperedPoint(47.5, 65), 47},
      {&tapered, taperedPoint(63.5, 65), 63},
      {&switched, 0.7, 0},
  };
  FilterSection section;
  for (const Case& c : cases) {
    section.tables = *c.tables;
    EXPECT_EQ(section.cellFor(c.value), c.cell)
        << "G " << c.tables->gridPoints << " value " << c.value;
  }
}

TEST(FilterSection, BindSetsTimingAndResetsToTheTargets) {
  SyntheticTables t(3, 65, 2, true);
  struct Rate {
    double rate;
    double smoothing;
    // Lengths in frames: 20 ms for a position and 10 ms for a cell, so 882 and 441 at 44100 Hz.
    // The smoothing factor is exp(-16 / 882) at that rate.
    int32_t positionFade;
    int32_t cellFade;
  };
  for (const Rate& r : {Rate{44100.0, 0.982022960467876, 882, 441},
                        Rate{48000.0, 0.9834714538216175, 960, 480}}) {
    auto s = boundSection(t.tables(), r.rate, 2, 0.8);
    EXPECT_EQ(s->smoothing, r.smoothing);
    EXPECT_EQ(s->positionFadeLength, r.positionFade);
    EXPECT_EQ(s->cellFadeLength, r.cellFade);
    EXPECT_EQ(s->active.position, 2);
    EXPECT_EQ(s->value, 0.8);
    EXPECT_EQ(s->active.cell, s->cellFor(0.8));
    EXPECT_EQ(s->active.stageCount, 2);
    EXPECT_FALSE(s->fading);
    // Still set although the value already equals its target.
    EXPECT_TRUE(s->moving);
  }
}

TEST(FilterSection, GainGlidesOncePerControlTickWithA20msTimeConstant) {
  SyntheticTables t(2, 65, 2, true);
  auto s = boundSection(t.tables(), 44100.0, 1, 0.5);
  s->target = 1.0;

  double frame[2] = {0.0, 0.0};
  double expected = 0.5;
  for (int32_t i = 0; i < 16 * 55; ++i) {
    runFrame(*s, frame);
    // The first frame is a tick, so the value moves at once, from 0.5 to about 0.509. The fma must
    // round as the section does, since the comparison is exact.
    if (i % 16 == 0) expected = std::fma(s->smoothing, expected - 1.0, 1.0);
    ASSERT_EQ(s->value, expected) << "frame " << i;
  }
  // 55 ticks of 16 frames are about 20 ms: about 1 - 1/e of the way.
  EXPECT_NEAR(s->value, 1.0 - 0.5 * std::exp(-55.0 * 16 / 882), 1e-12);
  EXPECT_TRUE(s->moving);
  EXPECT_FALSE(s->fading);
  EXPECT_EQ(s->active.cell, s->cellFor(s->value));
}

TEST(FilterSection, GainSweepAcrossUnflaggedCellsNeverCrossfades) {
  SyntheticTables t(2, 129, 2, false, {});
  // An empty flag list still yields a zeroed array, so this covers flags that are present but
  // unset, not a null pointer.
  ASSERT_NE(t.tables().boundaries, nullptr);
  auto s = boundSection(t.tables(), 48000.0, 1, 0.0);
  s->target = 1.0;
  Noise noise;
  int32_t lastCell = 0;
  int32_t frames = 0;
  // The frame cap keeps a glide that never settles from hanging the test.
  for (; frames < 100000 && (s->moving || frames == 0); ++frames) {
    double frame[2] = {noise.next(), noise.next()};
    runFrame(*s, frame);
    ASSERT_FALSE(s->fading) << "frame " << frames;
    ASSERT_GE(s->active.cell, lastCell);
    lastCell = s->active.cell;
  }
  EXPECT_FALSE(s->moving);
  EXPECT_EQ(lastCell, 127);
}

// With the same input, an independent pair of cascades shows what the section
// must output around a position switch: the old instance alone, then the
// crossfade with weights k/L of the primed new instance, then the new alone.
void checkPositionSwitch(double rate, int32_t fadeLength) {
  SyntheticTables t(3, 1, 3, false);
  auto s = boundSection(t.tables(), rate, 0);
  // Being a tick, it starts the fade in the same frame, and it leaves more than 2048 frames of
  // earlier input for priming.
  const int32_t switchFrame = 2400;  // a control tick: a multiple of 16
  const int32_t total = switchFrame + fadeLength + 50;

  Noise noise;
  std::vector<double> input(2 * total);
  for (double& x : input) x = noise.next();

  BiquadCascade oldRef, newRef;
  oldRef.position = 0;
  oldRef.load(t.tables(), 0, 0.0);
  newRef.position = 2;
  newRef.load(t.tables(), 0, 0.0);

  for (int32_t i = 0; i < total; ++i) {
    if (i == switchFrame) {
      s->targetPosition = 2;
      // Priming replays the last 2048 input frames, 352 to 2399, through the cleared new cascade.
      // The switch frame is left out because the common path below feeds it.
      for (int32_t j = i - 2048; j < i; ++j) {
        for (int c = 0; c < 2; ++c) newRef.process(input[2 * j + c], c);
      }
    }
    double frame[2] = {input[2 * i], input[2 * i + 1]};
    runFrame(*s, frame);
    for (int c = 0; c < 2; ++c) {
      const double x = input[2 * i + c];
      const double oldOut = oldRef.process(x, c);
      if (i < switchFrame) {
        ASSERT_EQ(frame[c], oldOut) << "frame " << i;
        continue;
      }
      const double newOut = newRef.process(x, c);
      const int32_t k = i - switchFrame;
      if (k < fadeLength) {
        // The weight starts at 0, so the first fade frame is still the old output alone, and ends
        // at 881/882 for a fade of 882 frames.
        const double f = static_cast<double>(k) / fadeLength;
        ASSERT_EQ(frame[c], std::fma(1.0 - f, oldOut, f * newOut)) << "fade frame " << k;
      } else {
        ASSERT_EQ(frame[c], newOut) << "after the fade, frame " << k;
      }
    }
    if (i == switchFrame) {
      EXPECT_TRUE(s->fading);
      EXPECT_EQ(s->fadeLength, fadeLength);
      EXPECT_EQ(s->previous.position, 0);
      EXPECT_EQ(s->active.position, 2);
    }
    // The fade covers k = 0 to fadeLength - 1 and the flag drops while the last of these is
    // processed: at 44100 Hz it is set after frame 3280 and clear after 3281.
    if (i == switchFrame + fadeLength - 2) {
      EXPECT_TRUE(s->fading);
    }
    if (i == switchFrame + fadeLength - 1) {
      EXPECT_FALSE(s->fading);
    }
  }
}

TEST(FilterSection, PositionSwitchCrossfadesToAPrimedInstance44100) {
  checkPositionSwitch(44100.0, 882);
}

TEST(FilterSection, PositionSwitchCrossfadesToAPrimedInstance48000) {
  checkPositionSwitch(48000.0, 960);
}

TEST(FilterSection, FlaggedBoundaryCrossfadesAndPreviousStaysInItsCell) {
  // Position 1 has boundary 4 (v = 0.5 on a 9-point linear axis) flagged.
  SyntheticTables t(2, 9, 2, false, {{1, 4}});
  for (auto [rate, fadeLength] : {std::pair{44100.0, 441}, std::pair{48000.0, 480}}) {
    auto s = boundSection(t.tables(), rate, 1, 0.3);
    s->target = 1.0;
    Noise noise;
    int32_t fadeStart = -1;
    bool previousLeftItsCell = false;
    bool activeMovedOn = false;
    for (int32_t i = 0; i < 4000; ++i) {
      double frame[2] = {noise.next(), noise.next()};
      const bool wasFading = s->fading;
      runFrame(*s, frame);
      if (s->fading && !wasFading) {
        ASSERT_EQ(fadeStart, -1) << "a second fade";
        fadeStart = i;
        EXPECT_EQ(s->fadeLength, fadeLength);
        EXPECT_EQ(s->active.cell, 4);
      }
      // The frame that ends the fade is included, because the old instance still contributes to it
      // although the flag is already clear.
      if (fadeStart < 0) {
        ASSERT_LE(s->active.cell, 3);
      } else if (s->fading || i == fadeStart + fadeLength - 1) {
        // The old instance sits at the edge of cell 3: its right end.
        if (s->previous.cell != 3 || s->previous.stage[0].b1 != t.blend(1, 3, 1.0)[1]) {
          previousLeftItsCell = true;
        }
        // In 10 ms the value glides from 0.5 to about 0.70, which is in cell 5.
        if (s->active.cell > 4) activeMovedOn = true;
      }
    }
    ASSERT_GE(fadeStart, 0);
    EXPECT_FALSE(previousLeftItsCell);
    EXPECT_TRUE(activeMovedOn) << "the value should glide on during the fade";
    EXPECT_FALSE(s->fading);
  }
}

TEST(FilterSection, FlaggedCrossingWaitsAtTheCellEdgeWithoutBudget) {
  SyntheticTables t(2, 9, 2, false, {{1, 4}});
  auto s = boundSection(t.tables(), 44100.0, 1, 0.45);
  s->target = 0.55;
  double frame[2] = {0.0, 0.0};
  int32_t noBudget = 0;
  // These 200 ticks bring the value to about 0.547, past the boundary at 0.5, while the
  // coefficients must stay behind.
  for (int32_t i = 0; i < 16 * 200; ++i) s->processFrame(frame, 2, noBudget);
  EXPECT_GT(s->cellFor(s->value), 3);
  EXPECT_FALSE(s->fading);
  EXPECT_TRUE(s->moving);
  EXPECT_EQ(s->active.cell, 3);
  // Held at fraction 1 of cell 3. The expected number comes from blend, not from the stored set,
  // so that it carries the same rounding.
  EXPECT_EQ(s->active.stage[0].b1, t.blend(1, 3, 1.0)[1]);

  int32_t budget = 1;
  // Makes the next frame a control tick, the only point where the waiting fade can start.
  s->controlCounter = 0;
  s->processFrame(frame, 2, budget);
  EXPECT_EQ(budget, 0);
  EXPECT_TRUE(s->fading);
  EXPECT_EQ(s->active.cell, 4);
  EXPECT_EQ(s->previous.cell, 3);
}

TEST(FilterSection, PositionSwitchWaitsForTheRunningFade) {
  SyntheticTables t(3, 1, 2, false);
  auto s = boundSection(t.tables(), 44100.0, 0);
  double frame[2] = {0.0, 0.0};
  s->targetPosition = 1;
  runFrame(*s, frame);  // tick at frame 0 starts the fade
  ASSERT_TRUE(s->fading);
  for (int32_t i = 1; i < 100; ++i) runFrame(*s, frame);
  s->targetPosition = 2;
  int32_t secondStart = -1;
  for (int32_t i = 100; i < 2000 && secondStart < 0; ++i) {
    const bool wasFading = s->fading;
    runFrame(*s, frame);
    if (s->active.position == 2) {
      secondStart = i;
      EXPECT_FALSE(wasFading);
    } else if (!s->fading) {
      // Between the end of the fade and the next tick the section must stay marked as moving, or
      // the pending switch would be lost.
      ASSERT_TRUE(s->moving) << "frame " << i;
    }
  }
  // The first fade ends after frame 881; the next tick is at frame 896.
  EXPECT_EQ(secondStart, 896);
  // The second fade leaves from position 1, so the first one was completed and not cut short.
  EXPECT_EQ(s->previous.position, 1);
  EXPECT_TRUE(s->fading);
}

TEST(FilterSection, PositionSwitchWaitsWithoutBudget) {
  SyntheticTables t(3, 1, 2, false);
  auto s = boundSection(t.tables(), 44100.0, 0);
  double frame[2] = {0.0, 0.0};
  s->targetPosition = 2;
  int32_t budget = 0;
  s->processFrame(frame, 2, budget);
  EXPECT_FALSE(s->fading);
  EXPECT_TRUE(s->moving);
  EXPECT_EQ(s->active.position, 0);
  budget = 1;
  // The refused switch is tried again at the next tick, frame 16, which is the last pass of this
  // loop.
  for (int32_t i = 1; i <= 16; ++i) s->processFrame(frame, 2, budget);
  EXPECT_EQ(budget, 0);
  EXPECT_TRUE(s->fading);
  EXPECT_EQ(s->active.position, 2);
}

TEST(FilterSection, ResetClearsStateAndHistory) {
  SyntheticTables t(3, 1, 2, false);
  auto s = boundSection(t.tables(), 44100.0, 0);
  Noise noise;
  for (int32_t i = 0; i < 500; ++i) {
    double frame[2] = {noise.next(), noise.next()};
    runFrame(*s, frame);
  }
  s->targetPosition = 1;
  // After 500 frames the next tick is frame 512, so 16 more frames are sure to include it and
  // start the fade.
  for (int32_t i = 0; i < 16; ++i) {
    double frame[2] = {0.1, 0.2};
    runFrame(*s, frame);
  }
  EXPECT_TRUE(s->fading);
  s->reset();
  EXPECT_EQ(s->active.position, 1);
  EXPECT_FALSE(s->fading);
  EXPECT_EQ(s->historyWrite, 0);
  // Slot 499 held the last noise frame, so a zero here shows that the samples were wiped and not
  // just the write index.
  EXPECT_EQ(s->history[499][0], 0.0);
  EXPECT_EQ(s->active.stage[0].s1[0], 0.0);
  EXPECT_EQ(s->active.stage[1].s2[1], 0.0);
}

}  // namespace
}  // namespace quillet
