// Small coefficient tables built inside the tests, with the layout of the real
// ones, for cases the real tables do not show (a flag at a chosen boundary) and
// for checks that must not depend on the tables' tuning.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/section_tables.h"

namespace quillet::test {

class SyntheticTables {
 public:
  // gridPoints 1 gives a switched table. Every boundary in `flagged`
  // (position, boundary k >= 1) gets a jump: the left end of cell k differs
  // from the right end of cell k - 1.
  SyntheticTables(int32_t positions, int32_t gridPoints, int32_t stages, bool tapered,
                  std::vector<std::pair<int32_t, int32_t>> flagged = {});

  SyntheticTables(const SyntheticTables&) = delete;
  SyntheticTables& operator=(const SyntheticTables&) = delete;

  const SectionTables& tables() const { return tables_; }

  // The stored set for position p, cell k, end 0 (left) or 1 (right).
  const double* set(int32_t p, int32_t k, int32_t end) const;

  // The coefficients a cascade holds at fraction f of cell k at position p:
  // left + f·(right − left) with one rounding for the multiply-add.
  std::vector<double> blend(int32_t p, int32_t k, double f) const;

 private:
  std::vector<double> coefficients_;
  std::vector<uint8_t> flags_;
  SectionTables tables_;
};

}  // namespace quillet::test
