// The model object itself: what prepare derives from the rate and block size,
// the Power hold, and the mapping of parameters onto the engine's settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "model/model_quillet_eq.h"

namespace {

using quillet::ModelQuilletEQ;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ModelLifecycle, PrepareDerivesBoundedConstantsFromAnyRateAndBlockSize) {
  struct Case {
    int maxBlockSize;
    double rate;
    int32_t ringSize;
    int32_t holdLength;
    double workingRate;
    bool engineReady;
  };
  // Expected ring sizes are powers of two above the block size, from 16384 to 65536: 16383 fits in
  // 16384, but 16384 needs 32768. Hold lengths are a hundredth of the working rate rounded up,
  // plus one: 44100 gives 442, and 44100.4 gives 442 + 1 = 443. NaN and rates up to 1000 fall back
  // to 44100, while larger ones are capped at 1e6. Falling back doesn't make the engine ready,
  // even though 44100 itself would.
  const Case cases[] = {
      {512, 44100.0, 16384, 442, 44100.0, true},
      {16383, 48000.0, 16384, 481, 48000.0, true},
      {16384, 48000.0, 32768, 481, 48000.0, true},
      {std::numeric_limits<int32_t>::max(), 44100.0, 65536, 442, 44100.0, true},
      {-7, 44100.4, 16384, 443, 44100.4, true},
      {512, 96000.0, 16384, 961, 96000.0, false},
      {512, 0.0, 16384, 442, 44100.0, false},
      {512, -48000.0, 16384, 442, 44100.0, false},
      {512, 1000.0, 16384, 442, 44100.0, false},
      {512, 1000.5, 16384, 12, 1000.5, false},
      {512, kNaN, 16384, 442, 44100.0, false},
      {512, -kInf, 16384, 442, 44100.0, false},
      {512, kInf, 16384, 10001, 1e6, false},
      {512, 1e300, 16384, 10001, 1e6, false},
  };
  for (const Case& c : cases) {
    // A new model for each row, so that no ring or constant from an earlier prepare can satisfy a
    // later one.
    auto model = std::make_unique<ModelQuilletEQ>();
    model->prepare(c.maxBlockSize, c.rate);
    const quillet::PowerBypass& bypass = model->powerBypass();
    EXPECT_EQ(bypass.ringSize(), c.ringSize) << c.maxBlockSize << " " << c.rate;
    // With a power of two, masking by size - 1 wraps an index: 16384 & 16383 is 0.
    EXPECT_EQ(bypass.ringMask(), c.ringSize - 1);
    EXPECT_EQ(bypass.dryRing(0).size(), static_cast<size_t>(c.ringSize));
    EXPECT_EQ(bypass.dryRing(1).size(), static_cast<size_t>(c.ringSize));
    EXPECT_EQ(bypass.bypassHoldLength(), c.holdLength) << c.rate;
    EXPECT_EQ(model->workingRate(), c.workingRate) << c.rate;
    EXPECT_EQ(model->engineReady(), c.engineReady) << c.rate;
    // At 0 a one-pole would never move and at 1 it would jump straight to its target, so both ends
    // are excluded. The fade step may be exactly 1, a fade done in a single frame.
    const float smoothing = model->gainStage().gainSmoothing();
    EXPECT_TRUE(smoothing > 0.0f && smoothing < 1.0f) << c.rate;
    EXPECT_TRUE(bypass.bypassStep() > 0.0f && bypass.bypassStep() <= 1.0f) << c.rate;
  }
}

TEST(ModelLifecycle, SmoothingAndFadeStepsAtTheSupportedRates) {
  auto model = std::make_unique<ModelQuilletEQ>();
  model->prepare(512, 44100.0);
  // This is 1 - e^(-1/882), where 882 frames are 20 ms at 44100 Hz. At 48000 Hz the time constant
  // is 960 frames. Preparing the same object again must replace both constants.
  EXPECT_NEAR(model->gainStage().gainSmoothing(), 0.0011331f, 1e-7f);
  EXPECT_EQ(model->powerBypass().bypassStep(), 1.0f / 441.0f);
  model->prepare(512, 48000.0);
  EXPECT_NEAR(model->gainStage().gainSmoothing(), 0.0010411f, 1e-7f);
  EXPECT_EQ(model->powerBypass().bypassStep(), 1.0f / 480.0f);
}

TEST(ModelLifecycle, APowerChangeHoldsTheModelAwakeFor442Frames) {
  auto model = std::make_unique<ModelQuilletEQ>();
  model->prepare(512, 44100.0);
  model->reset();
  std::vector<float> buffers[2] = {std::vector<float>(300, 0.0f), std::vector<float>(300, 0.0f)};
  // The same pointers serve as inputs and outputs, so the second block processes what the first
  // one left.
  float* channels[2] = {buffers[0].data(), buffers[1].data()};
  mpc::ProcessContext context;
  context.inputs = channels;
  context.outputs = channels;
  context.numInputs = 2;
  context.numOutputs = 2;
  context.numFrames = 300;

  model->setParameterNormalised(quillet::kPower, 0.0f);
  model->process(context);
  // The hold of 442 frames less this block of 300 leaves 142, and no quiet frames are counted
  // while it lasts. The next block uses up the 142 and stops at 0 rather than going negative; all
  // its 300 frames then count as quiet, including those the hold covered.
  EXPECT_EQ(model->powerBypass().bypassHold(), 142);
  EXPECT_EQ(model->sleepGate().quietFrames(), 0);
  model->process(context);
  EXPECT_EQ(model->powerBypass().bypassHold(), 0);
  EXPECT_EQ(model->sleepGate().quietFrames(), 300);  // silent, quiet and settled again
}

TEST(ModelLifecycle, ParametersMapOntoTheEngineSettings) {
  struct Case {
    int parameter;
    float normalised;
    // A pointer to member lets each row name the setting it checks, so one loop covers them all.
    int32_t quillet::EngineSettings::*position;
    int32_t expected;
  };
  using S = quillet::EngineSettings;
  // A value picks one of n equal buckets and positions start at 1: with six choices, 0.15 * 6 =
  // 0.9 falls in bucket 0, position 1. A value of 1.0 belongs to the last bucket instead of one
  // past it. The HF positions don't follow the order of the choices: values rising from 0.0
  // through 0.2 and 0.8 to 1.0 give 1, 6, 3 and 2.
  const Case cases[] = {
      {quillet::kHpFilter, 0.15f, &S::hpPosition, 1},  // rounding would give 2
      {quillet::kHpFilter, 1.0f, &S::hpPosition, 6},
      {quillet::kLpFilter, 1.0f, &S::lpPosition, 6},
      {quillet::kLpFilter, 0.0f, &S::lpPosition, 1},
      {quillet::kHfFreq, 0.8f, &S::hfFrequency, 3},   // "10 kHz"
      {quillet::kHfFreq, 0.0f, &S::hfFrequency, 1},   // "Off"
      {quillet::kHfFreq, 0.2f, &S::hfFrequency, 6},   // "3.3 kHz"
      {quillet::kHfFreq, 1.0f, &S::hfFrequency, 2},   // "15 kHz"
      {quillet::kHmFreq, 1.0f, &S::hmFrequency, 11},
      {quillet::kLmFreq, 0.0f, &S::lmFrequency, 1},
      {quillet::kLfFreq, 0.6f, &S::lfFrequency, 4},
  };
  for (const Case& c : cases) {
    auto model = std::make_unique<ModelQuilletEQ>();
    model->prepare(512, 44100.0);
    model->setParameterNormalised(c.parameter, c.normalised);
    model->applyParameters();
    EXPECT_EQ(model->engine().settings.*c.position, c.expected) << c.parameter << " at " << c.normalised;
  }

  auto model = std::make_unique<ModelQuilletEQ>();
  model->prepare(512, 44100.0);
  model->applyParameters();
  const S& defaults = model->engine().settings;
  EXPECT_EQ(defaults.hfShape, 0);  // "Shelf" clears the HF bit ...
  EXPECT_EQ(defaults.lfShape, 1);  // ... and sets the LF bit
  // Exact comparison works for the gains because 0, 0.5 and 1 are all exact in both float and
  // double.
  EXPECT_EQ(defaults.hfGain, 0.5);
  EXPECT_EQ(defaults.eqIn, 1);
  // Gains go to opposite ends, so that swapped bands would show. Both shapes get the same value
  // yet must end up different, as their bits have opposite senses.
  model->setParameterNormalised(quillet::kHfGain, 1.0f);
  model->setParameterNormalised(quillet::kHmGain, 0.0f);
  model->setParameterNormalised(quillet::kHfShape, 1.0f);
  model->setParameterNormalised(quillet::kLfShape, 1.0f);
  model->setParameterNormalised(quillet::kHmHighQ, 1.0f);
  model->setParameterNormalised(quillet::kEqIn, 0.0f);
  model->applyParameters();
  const S& changed = model->engine().settings;
  EXPECT_EQ(changed.hfGain, 1.0);
  EXPECT_EQ(changed.hmGain, 0.0);
  EXPECT_EQ(changed.hfShape, 1);
  EXPECT_EQ(changed.lfShape, 0);
  EXPECT_EQ(changed.hmHighQ, 1);
  EXPECT_EQ(changed.eqIn, 0);
}

// Writing choice k as a plain value must read back as k for each choice, first and last included.
// The loop takes its parameters and counts from the model, so an added choice is covered without a
// change here.
TEST(ModelLifecycle, ChoiceIndexGivesKAtTheValueOfChoiceK) {
  auto model = std::make_unique<ModelQuilletEQ>();
  for (int index = 0; index < model->numParameters(); ++index) {
    const mpc::Parameter& parameter = model->parameters[static_cast<size_t>(index)];
    if (parameter.kind != mpc::ParameterKind::Choice) continue;
    const int count = static_cast<int>(parameter.choices.size());
    for (int k = 0; k < count; ++k) {
      model->setParameterPlain(index, static_cast<float>(k));
      EXPECT_EQ(model->choiceIndex(index), k) << parameter.name;
    }
  }
}

}  // namespace
