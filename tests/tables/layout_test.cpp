// Layout and form of the coefficient tables: descriptors, the exact HP and LP
// values, stage form and polarity, boundary flags, stability, flat sets and
// the rows that fix the hardware's base responses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/tables/table_reader.h"

namespace quillet::tabletest {
namespace {

// One row per section with the shape its tables must have. The sizes in doubles and flag bytes are
// for one sample rate.
struct DescriptorCase {
  SectionId id;
  int positions, gridPoints, stages, tapered;
  bool hasBoundaries;
  // Also the distance from the 44100 Hz table to the 48000 Hz table, since the two lie back to
  // back.
  int doubles, flagBytes;
};

// HF as an example: 129 grid points make 128 cells, each with a left and a right set, so 11 x 128
// x 2 = 2816 sets of 2 stages with 5 coefficients are 28160 doubles. Its flags are one byte per
// cell, 11 x 128 = 1408.
const DescriptorCase kDescriptors[] = {
    {SectionId::HP, 6, 1, 3, 0, false, 90, 0},        {SectionId::LP, 6, 1, 2, 0, false, 60, 0},
    {SectionId::HF, 11, 129, 2, 0, true, 28160, 1408}, {SectionId::HM, 21, 65, 4, 1, true, 53760, 1344},
    {SectionId::LM, 21, 65, 4, 1, true, 53760, 1344},  {SectionId::LF, 11, 65, 6, 1, true, 42240, 704},
};

TEST(SectionDescriptors, MatchTheLayoutAndPlaceThe48000TableAfterThe44100Table) {
  int totalDoubles = 0, totalFlags = 0;
  for (const DescriptorCase& c : kDescriptors) {
    const SectionTables a = sectionTables(c.id, kRate44100);
    const SectionTables b = sectionTables(c.id, kRate48000);
    SCOPED_TRACE(static_cast<int>(c.id));
    // Both rates must have the same shape, which lets one position and cell index serve either of
    // them.
    for (const SectionTables& t : {a, b}) {
      EXPECT_EQ(t.positions, c.positions);
      EXPECT_EQ(t.gridPoints, c.gridPoints);
      EXPECT_EQ(t.stages, c.stages);
      EXPECT_EQ(t.tapered, c.tapered);
      EXPECT_EQ(t.boundaries != nullptr, c.hasBoundaries);
      ASSERT_NE(t.coefficients, nullptr);
    }
    // A single grid point means no gain axis and no cells: one set per position, so HP has 6 sets
    // x 3 stages x 5 = 90 doubles.
    const int sets = c.gridPoints < 2 ? c.positions : c.positions * (c.gridPoints - 1) * 2;
    EXPECT_EQ(sets * c.stages * 5, c.doubles);
    EXPECT_EQ(b.coefficients - a.coefficients, c.doubles);
    // The switched sections have null flag pointers, so there is no distance to measure.
    if (c.hasBoundaries) {
      EXPECT_EQ(b.boundaries - a.boundaries, c.flagBytes);
    }
    totalDoubles += c.doubles;
    totalFlags += c.flagBytes;
  }
  EXPECT_EQ(totalDoubles, 178070);
  EXPECT_EQ(totalFlags, 4800);
  // An unsupported rate is answered with null tables, not with those of a neighbouring rate, so
  // callers have to test the pointer before reading.
  const SectionTables none = sectionTables(SectionId::HF, kRateUnsupported);
  EXPECT_EQ(none.coefficients, nullptr);
  EXPECT_EQ(none.boundaries, nullptr);
}

// The size is compared first because memcmp reads as many bytes as the expected list holds.
// Comparing bytes also tells 0.0 from -0.0, which == would not, and relies on a Stage being five
// doubles without padding.
bool sameBits(const StageList& set, const std::vector<double>& expected) {
  return set.size() * 5 == expected.size() &&
         std::memcmp(set.data(), expected.data(), expected.size() * sizeof(double)) == 0;
}

TEST(SwitchedTables, HoldTheHardwareValuesBitForBit) {
  // First set of each 44100 Hz table and last set of each 48000 Hz table.
  const SectionTables hp44 = sectionTables(SectionId::HP, kRate44100);
  const SectionTables hp48 = sectionTables(SectionId::HP, kRate48000);
  const SectionTables lp44 = sectionTables(SectionId::LP, kRate44100);
  const SectionTables lp48 = sectionTables(SectionId::LP, kRate48000);
  // Five numbers a stage in the order b0, b1, b2, a1, a2. The overall gain sits in the first
  // stage. The third has zero b2 and a2, which makes it first order.
  EXPECT_TRUE(sameBits(storedSet(hp44, 0, 0, 0),
                       {0.9986517282970424, -1.9973034565940848, 0.9986517282970424, -1.9986201905900822,
                        0.9986218597805383, 1.0, -2.0, 1.0, -1.999779514411585, 0.9997795262826924, 1.0, -1.0, 0.0,
                        -0.9989018475690595, 0.0}));
  // Position 5 is the last of six. Checking the first set at one rate and the last at the other
  // would expose a shifted row or swapped rates.
  EXPECT_TRUE(sameBits(storedSet(hp48, 5, 0, 0),
                       {0.965608657905766, -1.931217315811532, 0.965608657905766, -1.9624263551902723,
                        0.9633753442534727, 1.0, -2.0, 1.0, -1.9997248962688854, 0.999724915188868, 1.0, -1.0, 0.0,
                        -0.9680785335488015, 0.0}));
  EXPECT_TRUE(sameBits(storedSet(lp44, 0, 0, 0),
                       {0.08662750789416003, 0.003084549150097835, 2.7457916341385327e-05, -1.279728232691447,
                        0.5127406303328804, 1.0, 1.1069666795856103, 0.2832989893193926, 0.18669153045955628,
                        -0.26614025866236174}));
  // Here the first stage is the first order one, with b2 and a2 both zero.
  EXPECT_TRUE(sameBits(storedSet(lp48, 5, 0, 0),
                       {0.9668532361493409, 0.05039773338640252, 0.0, 0.03359512860475481, 0.0, 1.0,
                        0.9049760708211234, 0.17658625459822777, 0.8832440079444066, 0.16540281965269707}));
}

TEST(SwitchedTables, AreStableAndDoNotInvert) {
  for (SectionId id : {SectionId::HP, SectionId::LP}) {
    for (RateIndex r : kRateIndices) {
      const SectionTables t = sectionTables(id, r);
      for (int p = 0; p < t.positions; ++p) {
        const StageList set = storedSet(t, p, 0, 0);
        // With every later b0 equal to 1, the sign of the first b0 is the polarity of the whole
        // filter. The switched sections keep it positive, the gridded bands below make it
        // negative.
        EXPECT_GT(set[0].b0, 0);
        for (size_t s = 0; s < set.size(); ++s) {
          EXPECT_TRUE(design::stageStable(set[s]));
          if (s > 0) {
            EXPECT_EQ(set[s].b0, 1.0);
          }
        }
      }
    }
  }
}

const Band kBands[] = {Band::HF, Band::HM, Band::LM, Band::LF};

// Names a set in failure messages. The last argument is the end of the cell: 0 for its left set, 1
// for its right.
std::string at(Band band, int rate, int p, int cell, int end) {
  return std::string(design::bandLayout(band).name) + " " + std::to_string(static_cast<int>(kRates[rate])) +
         " pos " + std::to_string(p) + " cell " + std::to_string(cell) + (end ? " right" : " left");
}

TEST(GriddedTables, EverySetInvertsHasUnitLaterB0AndIsStable) {
  // The stable region of (a1, a2) is convex, so stable ends make every
  // interpolated set of a cell stable too.
  for (Band band : kBands) {
    for (int r = 0; r < 2; ++r) {
      const SectionTables t = tablesOf(band, r);
      for (int p = 0; p < t.positions; ++p) {
        for (int k = 0; k + 1 < t.gridPoints; ++k) {
          for (int end = 0; end < 2; ++end) {
            const StageList set = storedSet(t, p, k, end);
            // Assertions stop the test at the first bad set, as a damaged table would otherwise
            // report thousands of failures. Both ends being negative also keeps the polarity of
            // everything interpolated between them.
            ASSERT_LT(set[0].b0, 0) << at(band, r, p, k, end);
            for (size_t s = 0; s < set.size(); ++s) {
              ASSERT_TRUE(design::stageStable(set[s])) << at(band, r, p, k, end) << " stage " << s + 1;
              if (s > 0) {
                // Equal ends of exactly 1 mean that interpolation cannot move the gain out of the
                // first stage.
                ASSERT_EQ(set[s].b0, 1.0) << at(band, r, p, k, end) << " stage " << s + 1;
              }
            }
          }
        }
      }
    }
  }
}

TEST(GriddedTables, FlagExactlyTheBoundariesWhoseSidesDiffer) {
  for (Band band : kBands) {
    for (int r = 0; r < 2; ++r) {
      const SectionTables t = tablesOf(band, r);
      const int cells = t.gridPoints - 1;
      int flagged = 0;
      for (int p = 0; p < t.positions; ++p) {
        // Flag k belongs to the boundary on the left of cell k. Cell 0 has no neighbour there, so
        // its flag must be clear.
        EXPECT_EQ(t.boundaries[p * cells], 0) << at(band, r, p, 0, 0);
        for (int k = 1; k < cells; ++k) {
          // The same grid point seen from both sides: the right end of cell k - 1 and the left end
          // of cell k. If their bits differ, the coefficients jump when the gain crosses it.
          const StageList left = storedSet(t, p, k - 1, 1);
          const StageList right = storedSet(t, p, k, 0);
          const bool differ = std::memcmp(left.data(), right.data(), left.size() * sizeof(Stage)) != 0;
          const bool flag = t.boundaries[p * cells + k] != 0;
          if (differ) {
            EXPECT_TRUE(flag) << at(band, r, p, k, 0);
          }
          flagged += flag;
        }
      }
      // HF is continuous over its whole gain range, so no position may carry a flag.
      if (band == Band::HF) {
        EXPECT_EQ(flagged, 0);
      }
      std::printf("  %s %.0f Hz: %d flagged boundaries\n", design::bandLayout(band).name, kRates[r], flagged);
    }
  }
  // The mid bands change from their cut to their boost network at the flat
  // point, and the engine relies on a real jump there.
  const SectionTables hm = tablesOf(Band::HM, 0);
  // Position 1, boundary 32 of 64 cells, which is the middle of the gain axis where v = 0.5.
  EXPECT_NE(hm.boundaries[1 * 64 + 32], 0);
}

TEST(GriddedTables, PositionZeroIgnoresTheGain) {
  for (Band band : kBands) {
    for (int r = 0; r < 2; ++r) {
      const SectionTables t = tablesOf(band, r);
      // Position 0 is the band's base response. The gain knob must not reach it, so every cell and
      // both ends repeat this first set bit for bit.
      const StageList first = storedSet(t, 0, 0, 0);
      for (int k = 0; k + 1 < t.gridPoints; ++k) {
        for (int end = 0; end < 2; ++end) {
          const StageList set = storedSet(t, 0, k, end);
          EXPECT_EQ(std::memcmp(set.data(), first.data(), set.size() * sizeof(Stage)), 0) << at(band, r, 0, k, end);
        }
      }
    }
  }
}

TEST(GriddedTables, PositionZeroHoldsTheHardwareBaseRowsAt44100) {
  // The HF base is a plain inverter: the first stage is -1 and the second, 1 0 0 0 0, passes its
  // input through.
  EXPECT_TRUE(sameBits(storedSet(tablesOf(Band::HF, 0), 0, 0, 0), {-1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0}));
  // Two working stages followed by two that pass the signal through; the LF row below has four of
  // those. They pad the base to the section's fixed stage count.
  EXPECT_TRUE(sameBits(storedSet(tablesOf(Band::HM, 0), 0, 0, 0),
                       {-1.0207149483165334, 2.041429896633074, -1.0207149483165405, -1.999925415387704,
                        0.9999254163897212, 1.0, -0.9998597764556365, 0.0, -0.9997032610354935, 0.0, 1.0, 0, 0,
                        0, 0, 1.0, 0, 0, 0, 0}));
  EXPECT_TRUE(sameBits(storedSet(tablesOf(Band::LF, 0), 0, 0, 0),
                       {-0.9998229375936508, 1.9997584131954196, -0.9999354756017685, -1.9998636139586337,
                        0.9998636158612895, 1.0, -0.99988745476045, 0.0, -0.9997826601956908, 0.0, 1.0, 0, 0, 0, 0,
                        1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0}));
}

TEST(GriddedTables, HfFlatSetsAreExactlyMinusOne) {
  // At grid point 64 every stage's numerator is its denominator, stage 1 negated.
  for (int r = 0; r < 2; ++r) {
    const SectionTables t = tablesOf(Band::HF, r);
    for (int p = 0; p < t.positions; ++p) {
      for (int end = 0; end < 2; ++end) {
        // Grid point 64 is the middle of 129 and belongs to two cells, so it is read as the left
        // end of cell 64 and as the right end of cell 63.
        const StageList set = storedSet(t, p, end ? 63 : 64, end);
        EXPECT_EQ(set[0].b0, -1.0);
        // With b = -a in stage 1 and b = a in stage 2 the fractions cancel to -1 at every
        // frequency. Negation loses no bits, so exact comparison is right here.
        EXPECT_EQ(set[0].b1, -set[0].a1);
        EXPECT_EQ(set[0].b2, -set[0].a2);
        EXPECT_EQ(set[1].b0, 1.0);
        EXPECT_EQ(set[1].b1, set[1].a1);
        EXPECT_EQ(set[1].b2, set[1].a2);
      }
    }
  }
}

}  // namespace
}  // namespace quillet::tabletest
