// A cut is the mirror image of the boost of the same size, and the two rates
// model one unit: what a mixing engineer hears when laying a full cut over its
// full boost, or loading a session at the other rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/tables/table_reader.h"
#include "tools/designer/measure.h"

namespace quillet::tabletest {
namespace {

using design::Extreme;
using design::Relative;

const Band kBands[] = {Band::HF, Band::HM, Band::LM, Band::LF};

// Under an emulator every fourth value is enough: the tables are the same bits
// on every target, and the full sweep runs natively.
#ifdef QUILLET_TABLE_TESTS_SAMPLED
constexpr int kValueStep = 4;
#else
constexpr int kValueStep = 1;
#endif

std::string where(Band band, int rate, int p, double v) {
  return std::string(design::bandLayout(band).name) + " " + std::to_string(static_cast<int>(kRates[rate])) +
         " pos " + std::to_string(p) + " v " + std::to_string(v);
}

// The centre of a deviation: a bell's extreme, or where a shelf's deviation is
// half its extreme (walking from the extreme into the band's flat side).
double centreHz(Band band, int p, const Relative& rel, const Extreme& e) {
  if (!design::heldFigures(band, p).shelf) return e.hz;
  return design::findCrossing(rel, e.hz, band == Band::HF ? 10 : 20000, e.db / 2);
}

// The knob pairs that should mirror each other: full and quarter travel.
struct MirrorPair {
  double cutV, boostV;
};
const MirrorPair kPairs[] = {{0.0, 1.0}, {0.25, 0.75}};

TEST(Mirror, EveryCutIsTheMirrorImageOfTheBoostOfItsSize) {
  const std::vector<double> freqs = logGrid(20, 20000, 240);
  Worst centre{"cut centre vs boost centre (fraction)"}, shape{"|cut + s x boost| dB"};
  for (Band band : kBands) {
    for (int r = 0; r < 2; ++r) {
      const SectionTables t = tablesOf(band, r);
      const double fs = kRates[r];
      const StageList base = storedSet(t, 0, 0, 0);
      for (int p = 1; p < t.positions; ++p) {
        for (const MirrorPair& pair : kPairs) {
          const StageList cut = setAtValue(t, p, pair.cutV);
          const StageList boost = setAtValue(t, p, pair.boostV);
          const Relative cutRel{cut, base, fs}, boostRel{boost, base, fs};
          const Extreme down = design::findExtreme(cutRel, 20, 20000, -1);
          const Extreme up = design::findExtreme(boostRel, 20, 20000, 1);
          const std::string at = where(band, r, p, pair.cutV);
          const double c = centreHz(band, p, cutRel, down) / centreHz(band, p, boostRel, up) - 1;
          EXPECT_LT(std::fabs(c), 0.01) << at;
          centre.note(c, at);
          const double s = -down.db / up.db;
          double largest = 0;
          for (double hz : freqs) {
            const double d = cutRel.deviationDb(hz) + s * boostRel.deviationDb(hz);
            if (std::fabs(d) > std::fabs(largest)) largest = d;
          }
          EXPECT_LT(std::fabs(largest), 0.25) << at;
          shape.note(largest, at);
        }
      }
    }
  }
  centre.print();
  shape.print();
}

TEST(TwoRates, EverySettingSoundsTheSameAt44100And48000) {
  const std::vector<double> freqs = logGrid(20, 15000, 160);
  for (Band band : kBands) {
    Worst worst{design::bandLayout(band).name};
    const SectionTables a = tablesOf(band, 0);
    const SectionTables b = tablesOf(band, 1);
    for (int p = 0; p < a.positions; ++p) {
      // Grid points and cell middles of the tapered axis, denser towards
      // both ends where the sets change fastest.
      for (int i = 0; i <= 128; i += kValueStep) {
        const double v = design::cellValue(Band::HM, i / 2, (i % 2) * 0.5);
        const StageList x = setAtValue(a, p, v);
        const StageList y = setAtValue(b, p, v);
        double largest = 0;
        for (double hz : freqs) {
          const double d = design::cascadeDb(y, hz, kRates[1]) - design::cascadeDb(x, hz, kRates[0]);
          if (std::fabs(d) > std::fabs(largest)) largest = d;
        }
        const std::string at = where(band, 0, p, v);
        EXPECT_LT(std::fabs(largest), 0.1) << at;
        worst.note(largest, at);
      }
    }
    worst.print();
  }
}

}  // namespace
}  // namespace quillet::tabletest
