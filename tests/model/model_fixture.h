// The equaliser loaded through the test host, switched on at a chosen rate
// and block size, with helpers to run blocks and read what it told the host.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/parameter_indices.h"
#include "tests/host/test_host.h"

namespace modeltest {

constexpr int32_t kPower = quillet::kPower;
constexpr int32_t kPhase = quillet::kPhase;
constexpr int32_t kVu = quillet::kVu;
constexpr int32_t kOutput = quillet::kOutput;
constexpr int32_t kEqIn = quillet::kEqIn;

// Normalised value of choice k of n.
inline float choice(int k, int n) { return static_cast<float>(k) / static_cast<float>(n - 1); }
// Normalised value of a band gain in dB (-10..+10).
inline float bandGain(float decibels) { return (decibels + 10.0f) / 20.0f; }
// Normalised value of the Output gain in dB (-12..+12).
inline float outputGain(float decibels) { return (decibels + 12.0f) / 24.0f; }

inline bool allZero(const std::vector<float>& samples) {
  for (float x : samples) {
    if (x != 0.0f) return false;
  }
  return true;
}

inline float peakOf(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float x : samples) peak = std::fmax(peak, std::fabs(x));
  return peak;
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library().isLoaded()) << library().error();
    ASSERT_NE(host.open(), nullptr);
  }

  static testhost::PluginLibrary& library() {
    static testhost::PluginLibrary shared;
    return shared;
  }

  // Rate and block size, then the plug-in switched on (prepare and reset).
  void switchOn(float rate = 44100.0f, int32_t blockSize = 512) {
    host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    host.dispatch(effSetBlockSize, 0, blockSize);
    host.dispatch(effMainsChanged, 0, 1);
  }

  // One block of the given stereo input (the same in both channels when right
  // is empty); answers the left output channel, and the right one in `right`.
  std::vector<float> run(const std::vector<float>& left, std::vector<float>* rightOut = nullptr,
                         const std::vector<float>& right = {}) {
    const int32_t frames = static_cast<int32_t>(left.size());
    testhost::StereoBuffers buffers(frames);
    buffers.input[0] = left;
    buffers.input[1] = right.empty() ? left : right;
    buffers.inputs[0] = buffers.input[0].data();
    buffers.inputs[1] = buffers.input[1].data();
    host.processReplacing(buffers.inputs, buffers.outputs, frames);
    if (rightOut != nullptr) *rightOut = buffers.output[1];
    return buffers.output[0];
  }

  std::vector<float> silence(int32_t frames) { return run(std::vector<float>(static_cast<size_t>(frames), 0.0f)); }

  // The audioMasterAutomate calls since the last clear, as parameter indices.
  std::vector<int32_t> automatedIndices() const {
    std::vector<int32_t> indices;
    for (const testhost::HostCall& call : host.callsWith(audioMasterAutomate)) indices.push_back(call.index);
    return indices;
  }

  testhost::HostInstance host{library()};
};

// A sine of the given peak and frequency, frames long, starting at phase 0.
inline std::vector<float> sine(int32_t frames, double peak, double frequency, double rate,
                               int64_t offset = 0) {
  std::vector<float> samples(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(offset + i) / rate;
    samples[static_cast<size_t>(i)] = static_cast<float>(peak * std::sin(2.0 * M_PI * frequency * t));
  }
  return samples;
}

}  // namespace modeltest
