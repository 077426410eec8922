// The model's vectorised passes against the plain frame-by-frame loops they
// replace: the same answers and the same output bits, for block lengths around
// the vector and chunk sizes and with the special values placed anywhere;
// each twin this processor runs (the baseline one, and the fused one where the
// engine would choose it).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/stage_kernel.h"
#include "model/sample_loops.h"

namespace {

using quillet::applySettledFactor;
using quillet::channelIsSilent;
using quillet::squaredEnergy;

uint32_t bitsOf(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}

uint64_t bitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}

// The twins this processor runs: the baseline one always, the fused one where
// the engine runs an instruction-set kernel.
std::vector<bool> twins() {
  if (!quillet::chooseStageKernel().instructions.hasFusedMultiplyAdd()) return {false};
  return {false, true};
}

quillet::InstructionSet twin(bool fused) {
  return fused ? quillet::InstructionSet::withFusedMultiplyAdd() : quillet::InstructionSet::baseline();
}

const int32_t kLengths[] = {0, 1, 7, 8, 9, 127, 128, 129, 300, 512, 1000};

const float kSpecials[] = {0.0f,
                           -0.0f,
                           1e-40f,   // subnormal
                           -1e-45f,  // the smallest subnormal
                           1e-30f,
                           -3.5f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::max()};

std::vector<float> noise(int32_t frames, uint32_t seed) {
  std::vector<float> samples(static_cast<size_t>(frames));
  for (float& x : samples) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
  }
  return samples;
}

TEST(SampleLoops, SilenceIsZeroOrSubnormalEverywhere) {
  for (bool fused : twins()) for (int32_t frames : kLengths) {
    EXPECT_TRUE(channelIsSilent(std::vector<float>(static_cast<size_t>(frames), -0.0f).data(), frames, twin(fused)));
    for (float special : kSpecials) {
      const bool zeroLike = std::fpclassify(special) == FP_ZERO || std::fpclassify(special) == FP_SUBNORMAL;
      for (int32_t at : {0, frames / 2, frames - 1}) {
        if (at < 0 || at >= frames) continue;
        std::vector<float> samples(static_cast<size_t>(frames), 0.0f);
        samples[static_cast<size_t>(at)] = special;
        EXPECT_EQ(channelIsSilent(samples.data(), frames, twin(fused)), zeroLike)
            << special << " at " << at << " of " << frames << (fused ? ", fused" : "");
      }
    }
  }
}

// Blocks of noise alone, with every special value planted, and of nothing but
// the largest magnitudes (the largest squares a block can add up).
enum class EnergyBlock { kNoise, kSpecials, kLargest };

TEST(SampleLoops, EnergyEqualsOneChannelSummedAfterTheOther) {
  for (bool fused : twins()) for (int32_t frames : kLengths) for (EnergyBlock kind :
       {EnergyBlock::kNoise, EnergyBlock::kSpecials, EnergyBlock::kLargest}) {
    for (int usable = 0; usable <= 2; ++usable) {
      std::vector<float> left = noise(frames, 1), right = noise(frames, 2);
      for (size_t k = 0; k < sizeof(kSpecials) / sizeof(kSpecials[0]) && frames > 0 &&
                         kind == EnergyBlock::kSpecials; ++k) {
        (k % 2 == 0 ? left : right)[(k * 37) % static_cast<size_t>(frames)] = kSpecials[k];
      }
      for (int32_t i = 0; i < frames && kind == EnergyBlock::kLargest; ++i) {
        left[i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();
        right[i] = -left[i];
      }
      const float* channels[2] = {left.data(), right.data()};
      double expected = 0.0;
      for (int c = 0; c < usable; ++c) {
        double sum = 0.0;
        for (int32_t i = 0; i < frames; ++i) {
          const double x = static_cast<double>(channels[c][i]);
          if (std::isfinite(x)) sum += x * x;
        }
        expected += sum;
      }
      EXPECT_EQ(bitsOf(squaredEnergy(channels, usable, frames, twin(fused))), bitsOf(expected))
          << usable << " channels of " << frames << (fused ? ", fused" : "") << ", block "
          << static_cast<int>(kind);
    }
  }
}

TEST(SampleLoops, SettledFactorGivesTheFrameByFrameSamplesAndPeak) {
  const float factors[] = {1.0f, -1.0f, 0.70794576f, -3.981072f, 0.0f};
  for (bool fused : twins()) for (int32_t frames : kLengths) {
    for (float factor : factors) {
      for (size_t placed = 0; placed <= sizeof(kSpecials) / sizeof(kSpecials[0]); ++placed) {
        std::vector<float> left = noise(frames, 3), right = noise(frames, 4);
        // One special value at a time (none in the last round), and a NaN
        // made the largest bit pattern of the block where there is room.
        if (placed < sizeof(kSpecials) / sizeof(kSpecials[0]) && frames > 0) {
          right[static_cast<size_t>(frames - 1)] = kSpecials[placed];
        }
        if (frames > 2) left[1] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> expectedLeft = left, expectedRight = right;
        float expectedPeak = 0.0f;
        for (int32_t i = 0; i < frames; ++i) {
          for (std::vector<float>* channel : {&expectedLeft, &expectedRight}) {
            float& sample = (*channel)[static_cast<size_t>(i)];
            sample *= factor;
            if (std::fabs(sample) > expectedPeak) expectedPeak = std::fabs(sample);
          }
        }
        float* channels[2] = {left.data(), right.data()};
        const float peak = applySettledFactor(channels, 2, frames, factor, twin(fused));
        EXPECT_EQ(bitsOf(peak), bitsOf(expectedPeak))
            << factor << " over " << frames << ", case " << placed << (fused ? ", fused" : "");
        for (int32_t i = 0; i < frames; ++i) {
          ASSERT_EQ(bitsOf(left[static_cast<size_t>(i)]), bitsOf(expectedLeft[static_cast<size_t>(i)])) << i;
          ASSERT_EQ(bitsOf(right[static_cast<size_t>(i)]), bitsOf(expectedRight[static_cast<size_t>(i)])) << i;
        }
      }
    }
  }
}

}  // namespace
