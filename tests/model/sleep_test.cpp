// Sleep: after 8192 quiet frames the model stops processing and outputs exact
// zeros. It is seen from outside by the filter tail: awake, the engine's
// decaying tail keeps the output non-zero (if below the quiet threshold);
// asleep, the output is cleared and the engine's state frozen, so a wake-up
// shows the tail again.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/model/model_fixture.h"

namespace modeltest {
namespace {

constexpr int32_t kBlock = 512;
constexpr int32_t kQuietBlocksToSleep = 8192 / kBlock;

class SleepTest : public ModelTest {
 protected:
  // A burst of low sine through the default program, then silence until the
  // output is cleared. Records each silent block's peak; answers the index of
  // the first all-zero silent block, or -1.
  int fallAsleep(std::vector<float>& peaks, std::vector<bool>& zero, float outputDecibels = 0.0f) {
    switchOn(44100.0f, kBlock);
    host.setParameter(kOutput, outputGain(outputDecibels));  // glides during the burst
    run(sine(4 * kBlock, 0.5, 60.0, 44100.0));
    for (int block = 0; block < 2000; ++block) {
      const std::vector<float> out = silence(kBlock);
      peaks.push_back(peakOf(out));
      zero.push_back(allZero(out));
      if (zero.back()) return block;
    }
    return -1;
  }

  int fallAsleep() {
    std::vector<float> peaks;
    std::vector<bool> zero;
    return fallAsleep(peaks, zero);
  }
};

TEST_F(SleepTest, FallsAsleepAtTheEndOfTheBlockThatCompletes8192QuietFrames) {
  std::vector<float> peaks;
  std::vector<bool> zero;
  const int asleepFrom = fallAsleep(peaks, zero);
  ASSERT_GE(asleepFrom, kQuietBlocksToSleep) << "never fell asleep";

  // The 16 blocks before were quiet (peak below 1e-7) but still carried the
  // tail; the block before those was not quiet.
  for (int b = asleepFrom - kQuietBlocksToSleep; b < asleepFrom; ++b) {
    EXPECT_LT(peaks[static_cast<size_t>(b)], 1e-7f) << b;
    EXPECT_FALSE(zero[static_cast<size_t>(b)]) << b;
  }
  const int loud = asleepFrom - kQuietBlocksToSleep - 1;
  ASSERT_GE(loud, 0);
  EXPECT_GE(peaks[static_cast<size_t>(loud)], 1e-7f);

  // Asleep it stays, with exact zeros, while the VU falls to -40.
  const float vuAtSleep = host.getParameter(kVu);
  EXPECT_GT(vuAtSleep, 0.0f);
  for (int block = 0; block < 200; ++block) ASSERT_TRUE(allZero(silence(kBlock))) << block;
  EXPECT_LT(host.getParameter(kVu), vuAtSleep);
  EXPECT_EQ(host.getParameter(kVu), 0.0f);  // plain -40
}

// Above +6 dB the gain's glide must still arrive, or the model never sleeps.
TEST_F(SleepTest, FallsAsleepAfterAnOutputGlideToAHighGain) {
  for (float decibels : {6.5f, 12.0f, -12.0f}) {
    ASSERT_NE(host.open(), nullptr);
    std::vector<float> peaks;
    std::vector<bool> zero;
    EXPECT_GE(fallAsleep(peaks, zero, decibels), kQuietBlocksToSleep) << decibels;
  }
}

TEST_F(SleepTest, WakesOnAKnobOrANonZeroSampleButNotOnNegativeZeroOrAMeter) {
  struct Case {
    const char* what;
    int32_t parameter;  // -1: none
    float value;
    float sample;
    int32_t at;  // frame of the sample, in a block of `frames`
    int32_t frames;
    bool wakes;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"-0.0 in", -1, 0.0f, -0.0f, 100, kBlock, false},
      {"subnormal in (read as zero)", -1, 0.0f, 1e-40f, 100, kBlock, false},
      {"VU meter written", kVu, 0.7f, 0.0f, 100, kBlock, false},
      {"DSP Avg written", 16, 0.3f, 0.0f, 100, kBlock, false},
      {"DSP Peak written", 17, 0.9f, 0.0f, 100, kBlock, false},
      {"1e-30 in", -1, 0.0f, 1e-30f, 100, kBlock, true},
      {"1e-30 in the last frame", -1, 0.0f, 1e-30f, kBlock - 1, kBlock, true},
      {"-1e-30 in the last frame of an odd block", -1, 0.0f, -1e-30f, 300, 301, true},
      {"NaN in", -1, 0.0f, nan, 200, kBlock, true},
      {"HF Gain moved", 5, 0.55f, 0.0f, 100, kBlock, true},
      {"Output moved", kOutput, 0.51f, 0.0f, 100, kBlock, true},
      {"EQ In off", kEqIn, 0.0f, 0.0f, 100, kBlock, true},
  };
  for (const Case& c : cases) {
    ASSERT_NE(host.open(), nullptr);
    ASSERT_GE(fallAsleep(), 0) << c.what;
    if (c.parameter >= 0) host.setParameter(c.parameter, c.value);
    std::vector<float> input(static_cast<size_t>(c.frames), 0.0f);
    input[static_cast<size_t>(c.at)] = c.sample;
    const std::vector<float> out = run(input);
    // Woken, the model shows the filter tail that sleep froze.
    EXPECT_EQ(!allZero(out), c.wakes) << c.what;
  }
}

// A host that passes no left input still gets its right channel heard: the
// missing channel is silent, the other one still wakes the model.
TEST_F(SleepTest, WakesOnTheRightChannelWhenTheLeftInputIsMissing) {
  ASSERT_GE(fallAsleep(), 0);
  std::vector<float> right(kBlock, 0.0f);
  right[10] = 0.5f;
  std::vector<float> outLeft(kBlock, 0.0f), outRight(kBlock, 0.0f);
  float* inputs[2] = {nullptr, right.data()};
  float* outputs[2] = {outLeft.data(), outRight.data()};
  host.processReplacing(inputs, outputs, kBlock);
  EXPECT_FALSE(allZero(outRight));
}

// Asleep, every output sample is +0.0 whatever the host's buffers held: old
// samples in separate output buffers, or the input's own -0.0 when the host
// processes in place, also with one channel in place and the other not.
TEST_F(SleepTest, AsleepOutputIsPositiveZeroInSeparateAndSharedBuffers) {
  ASSERT_GE(fallAsleep(), 0);
  auto positiveZero = [](const std::vector<float>& samples) {
    for (float x : samples) {
      uint32_t bits;
      std::memcpy(&bits, &x, sizeof(bits));
      if (bits != 0) return false;
    }
    return true;
  };
  for (int shared = 0; shared < 3; ++shared) {  // none, both, the left only
    std::vector<float> left(kBlock, -0.0f), right(kBlock, -0.0f);
    std::vector<float> outLeft(kBlock, 0.5f), outRight(kBlock, -0.25f);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    if (shared >= 1) outputs[0] = left.data();
    if (shared == 1) outputs[1] = right.data();
    host.processReplacing(inputs, outputs, kBlock);
    EXPECT_TRUE(positiveZero(shared >= 1 ? left : outLeft)) << shared;
    EXPECT_TRUE(positiveZero(shared == 1 ? right : outRight)) << shared;
  }
}

}  // namespace
}  // namespace modeltest
