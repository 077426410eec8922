// The six section descriptors for each supported rate. Binding a rate only
// hands out pointers into the constant tables; nothing is copied.
#include "engine/section_tables.h"

#include "engine/tables/coefficient_data.h"

namespace quillet {
namespace {

// One row serves every rate: coefficients points at the block for rate 0, and the later rates
// follow it at equal distances of tableDoubles.
struct SectionLayout {
  const double* coefficients;
  int32_t tableDoubles;
  int32_t positions;
  int32_t gridPoints;
  int32_t stages;
  uint8_t tapered;
  const uint8_t* boundaries;
  int32_t flagBytes;
};

// The rows are picked by the numeric value of SectionId, so their order must follow that enum.
constexpr SectionLayout kLayouts[kNumSections] = {
    {kHpCoefficients, kHpTableDoubles, 6, 1, 3, 0, nullptr, 0},
    {kLpCoefficients, kLpTableDoubles, 6, 1, 2, 0, nullptr, 0},
    {kHfCoefficients, kHfTableDoubles, 11, 129, 2, 0, kHfBoundaries, kHfFlagBytes},
    {kHmCoefficients, kHmTableDoubles, 21, 65, 4, 1, kHmBoundaries, kHmFlagBytes},
    {kLmCoefficients, kLmTableDoubles, 21, 65, 4, 1, kLmBoundaries, kLmFlagBytes},
    {kLfCoefficients, kLfTableDoubles, 11, 65, 6, 1, kLfBoundaries, kLfFlagBytes},
};

}  // namespace

SectionTables sectionTables(SectionId section, RateIndex rate) {
  const int index = static_cast<int>(section);
  // Both indices are checked before any pointer is formed; a value out of range yields a
  // value-initialised result.
  if (index < 0 || index >= kNumSections || rate < 0 || rate >= kNumServedRates) {
    return SectionTables{};
  }
  const SectionLayout& layout = kLayouts[index];
  SectionTables tables;
  // The offset counts doubles, not bytes: rate 2 starts 2 * tableDoubles elements in.
  tables.coefficients = layout.coefficients + static_cast<int>(rate) * layout.tableDoubles;
  tables.positions = layout.positions;
  tables.gridPoints = layout.gridPoints;
  tables.stages = layout.stages;
  tables.tapered = layout.tapered;
  // Sections without boundaries keep a null pointer, so no offset is ever added to null.
  tables.boundaries =
      layout.boundaries != nullptr ? layout.boundaries + static_cast<int>(rate) * layout.flagBytes : nullptr;
  return tables;
}

}  // namespace quillet
