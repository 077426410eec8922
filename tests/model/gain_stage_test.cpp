// The model's own gain stage: Output gain and Phase glide with a 20 ms
// one-pole and snap to their targets. EQ In is off so that the engine hands
// the input through unchanged and only the gain stage shows.
#include <cmath>
#include <vector>

#include "tests/model/model_fixture.h"

namespace modeltest {
namespace {

constexpr float kDc = 0.25f;

class GainStageTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    host.setParameter(kEqIn, 0.0f);
    switchOn(44100.0f, 512);
  }

  // frames of DC through the plug-in in blocks of 512.
  std::vector<float> runDc(int frames) {
    std::vector<float> out;
    for (int done = 0; done < frames; done += 512) {
      const std::vector<float> block = run(std::vector<float>(512, kDc));
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
};

TEST_F(GainStageTest, UnityBeforeAnyChange) {
  for (float x : runDc(1024)) ASSERT_EQ(x, kDc);
}

TEST_F(GainStageTest, OutputGlidesWithA20msTimeConstantAndSnapsToTheTarget) {
  host.setParameter(kOutput, outputGain(12.0f));
  const std::vector<float> out = runDc(16384);
  const double target = std::pow(10.0, 12.0 / 20.0);

  for (size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i], out[i - 1]) << i;
  // One time constant (882 frames at 44100 Hz) covers 1 - 1/e of the way.
  const double expected = 1.0 + (target - 1.0) * (1.0 - std::exp(-1.0));
  EXPECT_NEAR(out[881] / kDc, expected, 0.01);

  // It arrives exactly, with a last jump of about 1e-4 in gain: at this gain
  // the one-pole's steps vanish in float just above 1e-4 from the target.
  const float final = out.back();
  EXPECT_NEAR(final / kDc, target, 1e-6);
  size_t arrived = out.size() - 1;
  while (arrived > 0 && out[arrived - 1] == final) --arrived;
  ASSERT_GT(arrived, 882u * 8) << "snapped far too early";
  ASSERT_LT(arrived, 12000u) << "never settled";
  EXPECT_LT(std::fabs(out[arrived - 1] / kDc - target), 1.1e-4);
}

TEST_F(GainStageTest, PhaseGlidesThroughZeroToAnExactInversion) {
  host.setParameter(kPhase, 1.0f);
  const std::vector<float> out = runDc(16384);
  for (size_t i = 1; i < out.size(); ++i) ASSERT_LE(out[i], out[i - 1]) << i;
  // Polarity 1 - 2(1 - e^(-t/882)) crosses zero at 882 ln 2 = 611 frames.
  size_t crossing = 0;
  while (crossing < out.size() && out[crossing] > 0.0f) ++crossing;
  EXPECT_NEAR(static_cast<double>(crossing), 611.0, 3.0);
  EXPECT_EQ(out.back(), -kDc);
}

TEST_F(GainStageTest, ResetTakesGainAndPhaseWithoutAGlide) {
  host.setParameter(kOutput, outputGain(-6.0f));
  host.setParameter(kPhase, 1.0f);
  host.dispatch(effMainsChanged, 0, 0);
  host.dispatch(effMainsChanged, 0, 1);
  const std::vector<float> out = runDc(512);
  const float expected = -kDc * static_cast<float>(std::pow(10.0, -6.0 / 20.0));
  for (float x : out) ASSERT_NEAR(x, expected, 1e-7f);
  for (float x : out) ASSERT_EQ(x, out[0]);
}

}  // namespace
}  // namespace modeltest
