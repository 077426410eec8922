// Linear interpolation inside every cell stays close to the design: the set
// halfway through a cell against the designer's own set at that gain value.
#include <gtest/gtest.h>

#include <string>

#include "tests/tables/table_reader.h"
#include "tools/designer/band_models.h"

namespace quillet::tabletest {
namespace {

// Under an emulator every eighth cell (and the last) is enough: the tables and
// the designer are the same bits on every target, and the full sweep runs natively.
#ifdef QUILLET_TABLE_TESTS_SAMPLED
constexpr int kCellStep = 8;
#else
constexpr int kCellStep = 1;
#endif

TEST(Interpolation, MiddleOfEveryCellIsWithinATenthOfADecibelOfTheDesign) {
  const std::vector<double> freqs = logGrid(20, 20000, 200);
  for (Band band : {Band::HF, Band::HM, Band::LM, Band::LF}) {
    Worst worst{design::bandLayout(band).name};
    for (int r = 0; r < 2; ++r) {
      const SectionTables t = tablesOf(band, r);
      const design::BandDesigner designer(band, kRates[r]);
      for (int p = 1; p < t.positions; ++p) {
        for (int k = 0; k + 1 < t.gridPoints; ++k) {
          if (k % kCellStep != 0 && k + 2 != t.gridPoints) continue;
          const double v = design::cellValue(band, k, 0.5);
          const StageList mid = interpolatedSet(t, p, k, 0.5);
          const StageList own = designer.tableSet(p, v, design::formFor(v, design::Form::Boost));
          double largest = 0;
          for (double hz : freqs) {
            const double d = design::cascadeDb(mid, hz, kRates[r]) - design::cascadeDb(own, hz, kRates[r]);
            if (std::fabs(d) > std::fabs(largest)) largest = d;
          }
          const std::string where = std::string(design::bandLayout(band).name) + " " +
                                    std::to_string(int(kRates[r])) + " pos " + std::to_string(p) + " cell " +
                                    std::to_string(k);
          EXPECT_LT(std::fabs(largest), 0.1) << where;
          worst.note(largest, where);
        }
      }
    }
    worst.print();
  }
}

}  // namespace
}  // namespace quillet::tabletest
