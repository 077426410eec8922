// Iterative radix-2 FFT in double precision, enough for measuring responses.
#pragma once

#include <complex>
#include <vector>

namespace quillet_cli {

// In-place forward transform (e^-i); the size must be a power of two.
void fft(std::vector<std::complex<double>>& data);

// Magnitudes in dB of bins 0..N/2 of a real signal of power-of-two length N.
std::vector<double> magnitudeDb(const std::vector<float>& signal);

}  // namespace quillet_cli
