// Magnitude spectra through FFTW, for measuring responses.
#pragma once

#include <vector>

namespace quillet_cli {

// Magnitudes in dB of bins 0..N/2 of a real signal of length N.
std::vector<double> magnitudeDb(const std::vector<float>& signal);

}  // namespace quillet_cli
