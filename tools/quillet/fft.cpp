#include "tools/quillet/fft.h"

#include <fftw3.h>

#include <cmath>
#include <memory>

namespace quillet_cli {

std::vector<double> magnitudeDb(const std::vector<float>& signal) {
  const int n = static_cast<int>(signal.size());
  const int bins = n / 2 + 1;
  std::unique_ptr<double, decltype(&fftw_free)> input(fftw_alloc_real(n), fftw_free);
  std::unique_ptr<fftw_complex, decltype(&fftw_free)> output(fftw_alloc_complex(bins), fftw_free);
  // FFTW_ESTIMATE plans without trial runs: one transform per curve does not
  // repay measuring, and the input is written after planning either way.
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, input.get(), output.get(), FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) input.get()[i] = signal[static_cast<size_t>(i)];
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  std::vector<double> db(static_cast<size_t>(bins));
  for (int k = 0; k < bins; ++k) {
    const double magnitude = std::hypot(output.get()[k][0], output.get()[k][1]);
    db[static_cast<size_t>(k)] = 20.0 * std::log10(magnitude + 1e-30);
  }
  return db;
}

}  // namespace quillet_cli
