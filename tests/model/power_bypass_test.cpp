// The Power switch: a 441-frame crossfade (44100 Hz) between processed and dry
// signal, then the block's own input untouched by EQ, Output and Phase.
#include <cmath>
#include <vector>

#include "tests/model/model_fixture.h"

namespace modeltest {
namespace {

constexpr float kDc = 0.25f;

class PowerBypassTest : public ModelTest {
 protected:
  // EQ In off and Output +6 dB: the processed signal is the input times
  // `processedGain`, so the crossfade position shows in the output's ratio.
  void SetUp() override {
    ModelTest::SetUp();
    host.setParameter(kEqIn, 0.0f);
    host.setParameter(kOutput, outputGain(6.0f));
    switchOn(44100.0f, 512);
    processedGain = run(std::vector<float>(64, kDc)).back() / kDc;
    ASSERT_NEAR(processedGain, 1.9953f, 1e-3f);
  }

  std::vector<float> ratios(int frames) {
    std::vector<float> out = run(std::vector<float>(static_cast<size_t>(frames), kDc));
    for (float& x : out) x /= kDc;
    return out;
  }

  // The crossfade position a ratio stands for (1 processed, 0 dry).
  float mixOf(float ratio) const { return (ratio - 1.0f) / (processedGain - 1.0f); }

  float processedGain = 0.0f;
};

TEST_F(PowerBypassTest, PowerOffFadesToTheDryInputIn441FramesThenPassesItExactly) {
  host.setParameter(kPower, 0.0f);
  const std::vector<float> fade = ratios(512);
  for (int i = 0; i < 440; ++i) {
    EXPECT_NEAR(mixOf(fade[static_cast<size_t>(i)]), 1.0f - static_cast<float>(i + 1) / 441.0f, 1e-4f) << i;
  }
  for (int i = 441; i < 512; ++i) EXPECT_EQ(fade[static_cast<size_t>(i)], 1.0f) << i;

  // Afterwards: the input bit for bit, whatever Output and Phase say.
  host.setParameter(kPhase, 1.0f);
  host.setParameter(kOutput, outputGain(-12.0f));
  host.setParameter(kEqIn, 1.0f);
  const std::vector<float> input = sine(4096, 0.7, 997.0, 44100.0);
  std::vector<float> right;
  const std::vector<float> rightIn = sine(4096, -0.3, 211.0, 44100.0);
  EXPECT_EQ(run(input, &right, rightIn), input);
  EXPECT_EQ(right, rightIn);
}

TEST_F(PowerBypassTest, PowerOnMidFadeTurnsBackFromWhereTheFadeStood) {
  host.setParameter(kPower, 0.0f);
  const std::vector<float> out = ratios(200);
  const float stood = mixOf(out.back());
  EXPECT_NEAR(stood, 1.0f - 200.0f / 441.0f, 1e-4f);
  host.setParameter(kPower, 1.0f);
  const std::vector<float> back = ratios(512);
  EXPECT_NEAR(mixOf(back[0]), stood + 1.0f / 441.0f, 1e-4f);
  for (int i = 1; i < 512; ++i) {
    const float expected = std::fmin(1.0f, stood + static_cast<float>(i + 1) / 441.0f);
    EXPECT_NEAR(mixOf(back[static_cast<size_t>(i)]), expected, 1e-4f) << i;
  }
  EXPECT_EQ(back.back(), processedGain);
}

TEST_F(PowerBypassTest, ResetWithPowerOffIsDryFromTheFirstFrame) {
  host.setParameter(kPower, 0.0f);
  host.dispatch(effMainsChanged, 0, 0);
  host.dispatch(effMainsChanged, 0, 1);
  for (float r : ratios(512)) ASSERT_EQ(r, 1.0f);
}

}  // namespace
}  // namespace modeltest
