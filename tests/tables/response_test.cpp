// Responses of the tables against the hardware's figures: base responses,
// boost, cut and frequencies of every position, the knob law of every row,
// the HM bandwidths and the two worked examples; both rates.
#include <gtest/gtest.h>

#include <string>

#include "tests/tables/table_reader.h"
#include "tools/designer/measure.h"

namespace quillet::tabletest {
namespace {

using design::Extreme;
using design::Relative;

const Band kBands[] = {Band::HF, Band::HM, Band::LM, Band::LF};

std::string name(Band band, int rate, int p) {
  return std::string(design::bandLayout(band).name) + " " + std::to_string(static_cast<int>(kRates[rate])) +
         " pos " + std::to_string(p);
}

// The response's extreme in one direction, as an absolute level: the
// deviation from the band's base response plus the base at that frequency.
Extreme absoluteExtreme(const StageList& set, const StageList& base, double fs, double lo, double hi, int sign) {
  // The search runs on the deviation from the base, so the base's own slope cannot pull the
  // extreme to another frequency. The sign picks the direction: 1 for the highest point, -1 for
  // the lowest.
  Extreme e = design::findExtreme(Relative{set, base, fs}, lo, hi, sign);
  e.db += design::cascadeDb(base, e.hz, fs);
  return e;
}

// A signed fraction, so one tolerance fits low and high bands alike: 1015 Hz measured against 1000
// Hz gives 0.015.
double freqError(double measured, double expected) { return measured / expected - 1; }

// What the display shows is what is heard: held figures and actual-gain rows
// within this, frequencies within kFreqTolerance.
constexpr double kDbTolerance = 0.15;
// 1.5 %, or about 22 Hz at 1480 Hz.
constexpr double kFreqTolerance = 0.015;

// A held figure that disagrees with the end of its actual-gain row by more
// than twice the tolerance, both read at the same place: the LF 66 Hz shelf's
// full cut, -18.0 against -17.66 dB. The design lies halfway, so each figure
// is off by half the disagreement.
bool contradicted(Band band, int position, int knobIndex) {
  return band == Band::LF && position == 4 && knobIndex == 0;
}

// Both tests that compare levels with the hardware's figures take their tolerance from here. For
// the contradicted cut it is |-18.0 + 17.66| / 2 + 0.005 = 0.175 dB, just enough for a design at
// -17.83 dB to satisfy both figures. Every other setting keeps 0.15 dB.
double toleranceDb(Band band, int position, int knobIndex) {
  if (!contradicted(band, position, knobIndex)) return kDbTolerance;
  const design::HeldFigures held = design::heldFigures(band, position);
  const double figure = knobIndex == 0 ? held.cutDb : held.boostDb;
  return std::fabs(figure - design::actualGainDb(band, position, knobIndex)) / 2 + 0.005;
}

TEST(BaseResponses, AreTheHardwareBaseAndEveryFlatSetEqualsIt) {
  Worst mid{"HM/LM base outside +0.05..+0.2 dB"}, lf{"LF base |dB| above 20 Hz"}, flat{"flat set vs base dB"};
  for (Band band : kBands) {
    for (int r = 0; r < 2; ++r) {
      const SectionTables t = tablesOf(band, r);
      const double fs = kRates[r];
      // Position 0 ignores the gain, so its first set stands for the base of the whole band.
      const StageList base = storedSet(t, 0, 0, 0);
      for (double hz : logGrid(20, 18000, 200)) {
        const double db = design::cascadeDb(base, hz, fs);
        if (band == Band::HM || band == Band::LM) {
          // Records the signed distance outside the window and not the level: 0.03 dB is noted as
          // -0.02, 0.25 dB as 0.05, and anything inside as 0.
          mid.note(db < 0.05 ? db - 0.05 : db > 0.2 ? db - 0.2 : 0, name(band, r, 0));
          EXPECT_TRUE(db >= 0.05 && db <= 0.2) << name(band, r, 0) << " at " << hz << " Hz: " << db;
        } else {
          // The HF base is an exact inverter, so only the rounding of the dB calculation is
          // allowed for. The LF base has real filter stages and a small ripple.
          EXPECT_NEAR(db, 0, band == Band::LF ? 0.07 : 1e-12) << name(band, r, 0) << " at " << hz << " Hz";
          if (band == Band::LF) lf.note(db, name(band, r, 0));
        }
      }
      if (band == Band::HM || band == Band::LM) {
        // The base rolls off below 10 Hz.
        EXPECT_LT(design::cascadeDb(base, 3, fs), design::cascadeDb(base, 20, fs) - 1) << name(band, r, 0);
      }
      for (int p = 1; p < t.positions; ++p) {
        // Every position at the centre of the knob must fall back to the base response, so turning
        // the frequency switch with the gain flat does not change the level anywhere.
        const StageList set = setAtValue(t, p, 0.5);
        const Relative rel{set, base, fs};
        const Extreme e = design::findLargestDeviation(rel, 10, 20000);
        flat.note(e.db, name(band, r, p));
        EXPECT_NEAR(e.db, 0, 1e-9) << name(band, r, p);
      }
    }
  }
  mid.print();
  lf.print();
  flat.print();
}

TEST(HeldResponses, BoostCutAndFrequenciesOfEveryPosition) {
  Worst boost{"boost dB"}, cut{"cut dB"}, freq{"frequency (fraction)"}, top{"LF shelf top outside 14..46 Hz"};
  for (Band band : kBands) {
    for (int r = 0; r < 2; ++r) {
      const SectionTables t = tablesOf(band, r);
      const double fs = kRates[r];
      const StageList base = storedSet(t, 0, 0, 0);
      for (int p = 1; p < t.positions; ++p) {
        const design::HeldFigures held = design::heldFigures(band, p);
        const std::string where = name(band, r, p);
        const StageList full = setAtValue(t, p, 1.0);
        // The search starts at 10 Hz, not 20, because the top of an LF shelf may lie as low as 14
        // Hz.
        const Extreme up = absoluteExtreme(full, base, fs, 10, 20000, 1);
        const Extreme down = absoluteExtreme(setAtValue(t, p, 0.0), base, fs, 10, 20000, -1);
        // Knob index 20 is full boost and 0 full cut, the ends of the actual-gain row that the
        // tolerance compares with.
        EXPECT_NEAR(up.db, held.boostDb, toleranceDb(band, p, 20)) << where;
        EXPECT_NEAR(down.db, held.cutDb, toleranceDb(band, p, 0)) << where;
        boost.note(up.db - held.boostDb, where);
        cut.note(down.db - held.cutDb, where);
        // A bell is measured at its peak. A shelf has no such point, so its frequency is replaced
        // below.
        double hz = up.hz;
        if (held.shelf) {
          // Where the full boost is 3 dB below its largest value.
          const Relative rel{full, base, fs};
          // The crossing is searched on the deviation, while up.db is an absolute level, so the
          // base is taken off again before the 3 dB. A top of 16.1 dB over a base of 0.1 dB gives
          // a level of 13.0.
          const double level = up.db - design::cascadeDb(base, up.hz, fs) - 3;
          // The search leaves the top towards the flat side: downwards for the HF shelf, upwards
          // for the LF shelves.
          hz = band == Band::HF ? design::findCrossing(rel, up.hz, 10, level)
                                : design::findCrossing(rel, up.hz, 20000, level);
          if (band == Band::LF) {
            EXPECT_TRUE(up.hz >= 14 && up.hz <= 46) << where << " top at " << up.hz;
            // As with the base window, 0 means inside and otherwise the distance in Hz to the
            // nearer limit, so 12 Hz is noted as -2.
            top.note(up.hz < 14 ? up.hz - 14 : up.hz > 46 ? up.hz - 46 : 0, where);
          }
        }
        EXPECT_NEAR(freqError(hz, held.freqHz), 0, kFreqTolerance) << where << ": " << hz << " Hz";
        freq.note(freqError(hz, held.freqHz), where);
      }
    }
  }
  boost.print();
  cut.print();
  freq.print();
  top.print();
}

TEST(HeldResponses, HmFullBoostWidthsAt1480Hz) {
  Worst edge{"HM -3 dB edge (fraction)"};
  for (int r = 0; r < 2; ++r) {
    const SectionTables t = tablesOf(Band::HM, r);
    const StageList base = storedSet(t, 0, 0, 0);
    // The first two HM positions share one centre frequency and differ in bandwidth; p == 2
    // selects the second set of width figures.
    for (int p : {1, 2}) {
      const StageList full = setAtValue(t, p, 1.0);
      const Relative rel{full, base, kRates[r]};
      const Extreme e = design::findExtreme(rel, 20, 20000, 1);
      const design::WidthFigures w = design::hmWidth(p == 2);
      // Both edges lie 3 dB under the peak and are searched outwards from it, one on each side.
      // Here the level stays a deviation throughout, as e comes straight from findExtreme.
      const double lo = design::findCrossing(rel, e.hz, 20, e.db - 3);
      const double hi = design::findCrossing(rel, e.hz, 20000, e.db - 3);
      EXPECT_NEAR(freqError(lo, w.lowHz), 0, kFreqTolerance) << name(Band::HM, r, p) << ": " << lo;
      EXPECT_NEAR(freqError(hi, w.highHz), 0, kFreqTolerance) << name(Band::HM, r, p) << ": " << hi;
      edge.note(freqError(lo, w.lowHz), name(Band::HM, r, p) + " low");
      edge.note(freqError(hi, w.highHz), name(Band::HM, r, p) + " high");
    }
  }
  edge.print();
}

TEST(GainLaw, EveryRowOfTheActualGainTablesAtEveryKnobSetting) {
  for (Band band : kBands) {
    Worst worst{design::bandLayout(band).name};
    for (int r = 0; r < 2; ++r) {
      const SectionTables t = tablesOf(band, r);
      const double fs = kRates[r];
      const StageList base = storedSet(t, 0, 0, 0);
      for (int p = 1; p < t.positions; ++p) {
        // 21 knob settings, j / 20 on the gain axis: j = 15 is v = 0.75 and is printed as knob 5.
        for (int j = 0; j <= 20; ++j) {
          const double expected = design::actualGainDb(band, p, j);
          const double centre = design::actualGainDb(band, p, 10);
          // Boost or cut is judged against the row's own centre value and not against 0 dB,
          // because the flat level of a band can be slightly above zero.
          const int sign = expected >= centre ? 1 : -1;
          Extreme e = absoluteExtreme(setAtValue(t, p, j / 20.0), base, fs, 20, 20000, sign);
          if (j == 10) {
            // Flat: the deviation is nil everywhere, so read the level at the band's frequency.
            const double hz = design::heldFigures(band, p).freqHz;
            // With no deviation to find, the frequency returned by the search would be arbitrary,
            // and so would the base level added there.
            e.db = design::cascadeDb(setAtValue(t, p, 0.5), hz, fs);
          }
          const std::string where = name(band, r, p) + " knob " + std::to_string(j - 10);
          EXPECT_NEAR(e.db, expected, toleranceDb(band, p, j)) << where;
          worst.note(e.db - expected, where);
        }
      }
    }
    worst.print();
  }
}

TEST(GainLaw, WorkedExamples) {
  Worst worst{"examples dB"};
  // HM position 2 at grid points of the tapered axis.
  const int grid[] = {0, 16, 28, 32, 36, 48, 64};
  // Expected levels in the order of the grid points above. The axis is tapered, so the steps are
  // uneven: 12 grid points from 16 to 28 cover 7.7 dB, but the 4 from 28 to 32 cover 2.45 dB.
  const double hmDb[] = {-18.8, -10.1, -2.4, 0.05, 2.5, 10.3, 19.0};
  // HF position 2 at v = 0, 1/8, ..., 1.
  const double hfDb[] = {-16.7, -9.6, -5.6, -2.6, 0, 2.6, 5.6, 9.6, 16.7};
  for (int r = 0; r < 2; ++r) {
    const SectionTables hm = tablesOf(Band::HM, r);
    const StageList hmBase = storedSet(hm, 0, 0, 0);
    for (int i = 0; i < 7; ++i) {
      const int k = grid[i];
      // 65 grid points make 64 cells, numbered 0 to 63. Grid point 64 has no cell of its own and
      // is read as the right end of the last one.
      const StageList set = k == 64 ? storedSet(hm, 2, 63, 1) : storedSet(hm, 2, k, 0);
      // The 0.05 dB entry is the flat setting and is searched as a boost. At grid point 32 the
      // left end of cell 32 is read, which lies on the boost side of the jump there.
      const Extreme e = absoluteExtreme(set, hmBase, kRates[r], 20, 20000, hmDb[i] >= 0.05 ? 1 : -1);
      const std::string where = name(Band::HM, r, 2) + " grid " + std::to_string(k);
      EXPECT_NEAR(e.db, hmDb[i], kDbTolerance) << where;
      worst.note(e.db - hmDb[i], where);
    }
    const SectionTables hf = tablesOf(Band::HF, r);
    const StageList hfBase = storedSet(hf, 0, 0, 0);
    for (int i = 0; i <= 8; ++i) {
      // i = 4 is v = 0.5, the flat setting, and counts as a boost. No jump has to be avoided here,
      // so the set is taken by gain value instead of by grid point.
      const Extreme e = absoluteExtreme(setAtValue(hf, 2, i / 8.0), hfBase, kRates[r], 20, 20000, i >= 4 ? 1 : -1);
      const std::string where = name(Band::HF, r, 2) + " v " + std::to_string(i) + "/8";
      EXPECT_NEAR(e.db, hfDb[i], kDbTolerance) << where;
      worst.note(e.db - hfDb[i], where);
    }
  }
  worst.print();
}

TEST(SwitchedTables, CutoffFrequencies) {
  Worst worst{"HP/LP -3 dB frequency (fraction)"};
  for (int r = 0; r < 2; ++r) {
    const double fs = kRates[r];
    for (SectionId id : {SectionId::HP, SectionId::LP}) {
      const SectionTables t = sectionTables(id, kRateIndices[r]);
      for (int p = 0; p < 6; ++p) {
        const StageList set = storedSet(t, p, 0, 0);
        // An empty stage list as the base makes the deviation the filter's own level, so the
        // search can be given ref - 3 directly.
        const StageList none;
        const Relative rel{set, none, fs};
        const bool hp = id == SectionId::HP;
        const double expected = hp ? design::kHpCutoffHz[p] : design::kLpCutoffHz[p];
        // The passband level to measure from: 1000 Hz is well above the high-pass cutoffs, 100 Hz
        // well below the low-pass ones.
        const double ref = design::cascadeDb(set, hp ? 1000 : 100, fs);
        const std::string where = std::string(hp ? "HP " : "LP ") + std::to_string(int(fs)) + " pos " + std::to_string(p);
        // A cutoff of 0 in the table stands for a position without a figure to compare. It only
        // has to be less than 3 dB down at 20 kHz, and the division by expected below is never
        // reached.
        if (expected == 0) {
          EXPECT_GT(design::cascadeDb(set, 20000, fs), ref - 3) << where;
          continue;
        }
        // From the passband the high-pass is followed down to 2 Hz and the low-pass up to just
        // below half the sample rate, 23976 Hz at 48000.
        const double hz = design::findCrossing(rel, hp ? 1000 : 100, hp ? 2 : 0.999 * fs / 2, ref - 3);
        // Within 3 %, or the rounding of the printed figure (9 Hz: 0.5 Hz).
        const double tolerance = std::max(0.03, 0.5 / expected);
        // For the 9 Hz position the tolerance is 0.5 / 9 = 5.6 %; from about 17 Hz upwards the 3 %
        // applies.
        EXPECT_NEAR(freqError(hz, expected), 0, tolerance) << where << ": " << hz;
        worst.note(freqError(hz, expected), where);
      }
    }
  }
  worst.print();
}

}  // namespace
}  // namespace quillet::tabletest
