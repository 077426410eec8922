#include "tests/engine/synthetic_tables.h"

#include <cmath>

namespace quillet::test {
namespace {

// One stable stage from basic arithmetic only, so the tables are the same bits
// on every build: poles at radius rp, zeros at radius rz, both at the angle
// whose cosine is c.
void writeStage(double* out, double gain, double c, double rz, double rp) {
  out[0] = gain;
  out[1] = gain * (-2.0 * rz * c);
  out[2] = gain * (rz * rz);
  out[3] = -2.0 * rp * c;
  out[4] = rp * rp;
}

// The set at position p and grid coordinate u (0..1); `jump` moves the poles
// so that a flagged boundary has two different sides.
void writeSet(double* out, int32_t stages, int32_t p, double u, bool jump) {
  for (int32_t s = 0; s < stages; ++s) {
    double c = 0.95 - 0.15 * p - 0.2 * s;
    if (c < -0.9) c = -0.9;
    const double rz = 0.70 + 0.25 * u;
    const double rp = jump ? 0.80 : 0.90 - 0.01 * s;
    const double gain = s == 0 ? -(0.5 + u) : 1.0;
    writeStage(out + s * 5, gain, c, rz, rp);
  }
}

}  // namespace

SyntheticTables::SyntheticTables(int32_t positions, int32_t gridPoints, int32_t stages,
                                 bool tapered, std::vector<std::pair<int32_t, int32_t>> flagged) {
  const int32_t setSize = stages * 5;
  if (gridPoints < 2) {
    coefficients_.resize(static_cast<size_t>(positions) * setSize);
    for (int32_t p = 0; p < positions; ++p) {
      writeSet(coefficients_.data() + p * setSize, stages, p, 0.5, false);
    }
  } else {
    const int32_t cells = gridPoints - 1;
    coefficients_.resize(static_cast<size_t>(positions) * cells * 2 * setSize);
    flags_.assign(static_cast<size_t>(positions) * cells, 0);
    for (const auto& [p, k] : flagged) flags_[p * cells + k] = 1;
    for (int32_t p = 0; p < positions; ++p) {
      for (int32_t k = 0; k < cells; ++k) {
        const bool jump = flags_[p * cells + k] != 0;
        const int32_t c = p * cells + k;
        writeSet(coefficients_.data() + 2 * c * setSize, stages, p,
                 static_cast<double>(k) / cells, jump);
        writeSet(coefficients_.data() + (2 * c + 1) * setSize, stages, p,
                 static_cast<double>(k + 1) / cells, false);
      }
    }
  }
  tables_.coefficients = coefficients_.data();
  tables_.positions = positions;
  tables_.gridPoints = gridPoints;
  tables_.stages = stages;
  tables_.tapered = tapered ? 1 : 0;
  tables_.boundaries = flags_.empty() ? nullptr : flags_.data();
}

const double* SyntheticTables::set(int32_t p, int32_t k, int32_t end) const {
  const int32_t setSize = tables_.stages * 5;
  if (tables_.gridPoints < 2) return coefficients_.data() + p * setSize;
  const int32_t c = p * (tables_.gridPoints - 1) + k;
  return coefficients_.data() + (2 * c + end) * setSize;
}

std::vector<double> SyntheticTables::blend(int32_t p, int32_t k, double f) const {
  const double* left = set(p, k, 0);
  const double* right = set(p, k, 1);
  std::vector<double> out(tables_.stages * 5);
  for (size_t i = 0; i < out.size(); ++i) out[i] = std::fma(f, right[i] - left[i], left[i]);
  return out;
}

}  // namespace quillet::test
