/*
 * Pins the cascade's arithmetic down to the last bit: the recurrence a sample goes through, and
 * the coefficients taken from a table. Position and cell choose the place in the table, and the
 * value then blends between the two ends of that cell. Loading replaces the coefficients and keeps
 * the filter state, while clearState does the reverse.
 */
#include "engine/biquad_cascade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/synthetic_tables.h"

namespace quillet {
namespace {

using test::SyntheticTables;

TEST(BiquadCascade, EmptyCascadePassesTheInput) {
  BiquadCascade cascade;
  EXPECT_EQ(cascade.process(0.25, 0), 0.25);
  EXPECT_EQ(cascade.process(-3.5, 1), -3.5);
}

TEST(BiquadCascade, StepIsTransposedDirectFormTwoWithFusedMultiplyAdds) {
  BiquadCascade cascade;
  cascade.stageCount = 2;
  cascade.stage[0] = Biquad{0.3, 0.7, 0.11, -0.9, 0.2};
  cascade.stage[1] = Biquad{1.0, -0.37, 0.05, 0.31, -0.13};
  const double input[] = {1.0, -0.5, 0.1234567890123, 0.0, 0.77, -0.3};

  double s1[2] = {0, 0}, s2[2] = {0, 0};
  for (double x : input) {
    double v = x;
    for (int i = 0; i < 2; ++i) {
      const Biquad& q = cascade.stage[i];
      const double y = std::fma(q.b0, v, s1[i]);
      // The old s2 feeds s1, so s2 is updated after it. The feedback product is rounded on its own
      // and only the feedforward product is fused; fusing the other one instead could change the
      // last bit and fail the exact comparison below.
      s1[i] = s2[i] + std::fma(q.b1, v, -(q.a1 * y));
      s2[i] = std::fma(q.b2, v, -(q.a2 * y));
      v = y;
    }
    EXPECT_EQ(cascade.process(x, 1), v);
  }
  // Channel 0 was never touched.
  EXPECT_EQ(cascade.stage[0].s1[0], 0.0);
  EXPECT_EQ(cascade.stage[1].s2[0], 0.0);

  cascade.clearState();
  for (const Biquad& q : cascade.stage) {
    EXPECT_EQ(q.s1[1], 0.0);
    EXPECT_EQ(q.s2[1], 0.0);
  }
  EXPECT_EQ(cascade.stage[0].b1, 0.7);  // coefficients kept
}

// A set is flat, with b0, b1, b2, a1, a2 for one stage after another: a1 of stage 1 is at 1 * 5 +
// 3 = 8.
void expectSet(const BiquadCascade& cascade, const double* expected, int32_t stages) {
  for (int32_t s = 0; s < stages; ++s) {
    const Biquad& q = cascade.stage[s];
    const double got[5] = {q.b0, q.b1, q.b2, q.a1, q.a2};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(got[j], expected[s * 5 + j]) << "stage " << s << " #" << j;
  }
}

TEST(BiquadCascade, LoadsTheSetOfItsPositionFromASwitchedTable) {
  SyntheticTables t(3, 1, 2, false);
  BiquadCascade cascade;
  cascade.position = 2;
  cascade.stage[0].s1[0] = 0.5;
  // A single grid point leaves nothing to blend, so the value 0.9 has no effect.
  cascade.load(t.tables(), 0, 0.9);
  EXPECT_EQ(cascade.stageCount, 2);
  expectSet(cascade, t.set(2, 0, 0), 2);
  EXPECT_EQ(cascade.stage[0].s1[0], 0.5);  // state kept
}

TEST(BiquadCascade, InterpolatesInsideACellAndClampsTheFraction) {
  SyntheticTables t(2, 9, 2, false);  // 8 cells, grid point k at v = k / 8
  BiquadCascade cascade;
  cascade.position = 1;

  // v = 0.3 lies in cell 2 at fraction 0.4 (2.4 - 2, rounded as computed).
  const double f = 0.3 * 8 - 2;
  cascade.load(t.tables(), 2, 0.3);
  EXPECT_EQ(cascade.cell, 2);
  expectSet(cascade, t.blend(1, 2, f).data(), 2);

  // A cell that does not hold the value gives its end nearest to the value.
  cascade.load(t.tables(), 1, 0.3);
  EXPECT_EQ(cascade.cell, 1);
  expectSet(cascade, t.blend(1, 1, 1.0).data(), 2);
  // Cell 5 starts at 5 / 8 = 0.625, so the fraction 2.4 - 5 = -2.6 clamps to 0; for cell 1 above,
  // 2.4 - 1 = 1.4 clamped to 1.
  cascade.load(t.tables(), 5, 0.3);
  expectSet(cascade, t.blend(1, 5, 0.0).data(), 2);

  // Both ends of the travel, and values beyond them.
  cascade.load(t.tables(), 7, 1.0);
  expectSet(cascade, t.blend(1, 7, 1.0).data(), 2);
  cascade.load(t.tables(), 7, 1.5);
  expectSet(cascade, t.blend(1, 7, 1.0).data(), 2);
  cascade.load(t.tables(), 0, -0.5);
  expectSet(cascade, t.blend(1, 0, 0.0).data(), 2);
}

TEST(BiquadCascade, PositionOrCellOutsideTheTablePassesThrough) {
  SyntheticTables t(2, 9, 2, false);
  BiquadCascade cascade;
  cascade.position = 2;
  cascade.load(t.tables(), 0, 0.5);
  EXPECT_EQ(cascade.stageCount, 0);
  cascade.position = 1;
  // Nine grid points make cells 0 to 7, so 8 is the first index outside.
  cascade.load(t.tables(), 8, 0.5);
  EXPECT_EQ(cascade.stageCount, 0);
  cascade.load(SectionTables{}, 0, 0.5);
  EXPECT_EQ(cascade.stageCount, 0);
}

}  // namespace
}  // namespace quillet
