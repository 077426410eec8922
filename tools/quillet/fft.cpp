#include "tools/quillet/fft.h"

#include <cmath>
#include <utility>

namespace quillet_cli {

void fft(std::vector<std::complex<double>>& data) {
  const size_t n = data.size();
  // Bit-reversed order first, then butterflies of growing span.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  const double pi = std::acos(-1.0);
  for (size_t span = 2; span <= n; span <<= 1) {
    const size_t half = span / 2;
    // Twiddles computed directly rather than by repeated rotation, so the
    // error does not grow along the span.
    std::vector<std::complex<double>> twiddles(half);
    for (size_t k = 0; k < half; ++k) {
      const double angle = -2.0 * pi * static_cast<double>(k) / static_cast<double>(span);
      twiddles[k] = std::complex<double>(std::cos(angle), std::sin(angle));
    }
    for (size_t start = 0; start < n; start += span) {
      for (size_t k = 0; k < half; ++k) {
        const std::complex<double> a = data[start + k];
        const std::complex<double> b = data[start + k + half] * twiddles[k];
        data[start + k] = a + b;
        data[start + k + half] = a - b;
      }
    }
  }
}

std::vector<double> magnitudeDb(const std::vector<float>& signal) {
  std::vector<std::complex<double>> data(signal.begin(), signal.end());
  fft(data);
  std::vector<double> db(data.size() / 2 + 1);
  for (size_t k = 0; k < db.size(); ++k) db[k] = 20.0 * std::log10(std::abs(data[k]) + 1e-30);
  return db;
}

}  // namespace quillet_cli
