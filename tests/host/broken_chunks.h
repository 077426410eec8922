// State chunks a host may hand back cut short or miscounted, made from a good
// chunk: cut inside a record, cut at a record boundary, a count one above the
// records that follow, and a megabyte whose count is 0xffffffff. A plug-in
// must refuse each whole, in either format.
#pragma once

#include <cstdint>
#include <vector>

namespace testhost {

inline std::vector<std::vector<uint8_t>> brokenChunksOf(const std::vector<uint8_t>& good) {
  const std::vector<uint8_t> insideRecord(good.begin(), good.begin() + 150);
  // The 12-byte header, then the records of "output" (15 bytes) and "eqin" (13).
  const std::vector<uint8_t> atBoundary(good.begin(), good.begin() + 12 + 15 + 13);
  std::vector<uint8_t> countOneAbove = good;
  countOneAbove[8] = static_cast<uint8_t>(good[8] + 1);
  std::vector<uint8_t> huge = good;
  huge.resize(1u << 20, 0);
  huge[8] = huge[9] = huge[10] = huge[11] = 0xff;
  return {insideRecord, atBoundary, countOneAbove, huge};
}

}  // namespace testhost
