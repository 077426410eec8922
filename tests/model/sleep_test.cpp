// Sleep: after 8192 quiet frames the model stops processing and outputs exact
// zeros. It is seen from outside by the filter tail: awake, the engine's
// decaying tail keeps the output non-zero (if below the quiet threshold);
// asleep, the output is cleared and the engine's state frozen, so a wake-up
// shows the tail again.
#include <cstdint>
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
    float firstSample;
    bool wakes;
  };
  const Case cases[] = {
      {"-0.0 in", -1, 0.0f, -0.0f, false},
      {"VU meter written", kVu, 0.7f, 0.0f, false},
      {"DSP Avg written", 16, 0.3f, 0.0f, false},
      {"DSP Peak written", 17, 0.9f, 0.0f, false},
      {"1e-30 in", -1, 0.0f, 1e-30f, true},
      {"HF Gain moved", 5, 0.55f, 0.0f, true},
      {"Output moved", kOutput, 0.51f, 0.0f, true},
      {"EQ In off", kEqIn, 0.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    ASSERT_NE(host.open(), nullptr);
    ASSERT_GE(fallAsleep(), 0) << c.what;
    if (c.parameter >= 0) host.setParameter(c.parameter, c.value);
    std::vector<float> input(kBlock, 0.0f);
    input[100] = c.firstSample;
    const std::vector<float> out = run(input);
    EXPECT_EQ(!allZero(out), c.wakes) << c.what;
  }
}

}  // namespace
}  // namespace modeltest
