// The inline display through the built library, as Ardour drives it: render
// at the sizes a mixer strip asks for, the curve's rows against the response
// the same settings stand for, dimmed with EQ In or Power off, nothing drawn
// outside the image, one buffer kept from call to call; and run asking for a
// redraw only when a value the picture shows has changed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plugin.h"
#include "tests/lv2host/lv2_test_host.h"

namespace {

enum Parameter : int {
  kOutput = 0, kEqIn = 1, kHp = 2, kLp = 3, kHfFreq = 4, kHfGain = 5, kHfShape = 6, kHmFreq = 7, kHmGain = 8,
  kHmHighQ = 9, kLmFreq = 10, kLmGain = 11, kLfFreq = 13, kLfGain = 14, kPhase = 18, kPower = 20,
};

// The picture's axes: 20 Hz to 20 kHz across, +20 dB at the top edge and
// -20 dB at the bottom one.
double frequencyOfColumn(int x, int width) { return 20.0 * std::pow(1000.0, (x + 0.5) / width); }
double rowOfDecibels(double db, int height) { return (20.0 - db) / 40.0 * height; }

uint32_t pixelAt(const mpc::lv2::InlineDisplaySurface& s, int x, int y) {
  uint32_t pixel = 0;
  std::memcpy(&pixel, s.data + static_cast<size_t>(y) * static_cast<size_t>(s.stride) + 4 * static_cast<size_t>(x),
              sizeof pixel);
  return pixel;
}

// How much a pixel shows of the curve: its colour is warm (red well above
// blue), the background and the grid lines are neutral.
int curveWeight(uint32_t pixel) {
  const int red = static_cast<int>((pixel >> 16) & 0xffu);
  const int blue = static_cast<int>(pixel & 0xffu);
  return std::max(0, red - blue - 8);
}

struct Setting {
  const char* what;
  int program;
  double rate;
  std::vector<std::pair<int, float>> ports;  // plain values over the program's
};

struct Size {
  uint32_t width, maxHeight;
};

class Lv2InlineDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(library_.isLoaded()) << library_.error(); }

  // An instance with the program and the changes on its ports, run once so
  // that the values reach the parameters; the same values in `model`.
  std::unique_ptr<lv2host::Lv2Instance> open(const Setting& setting, std::unique_ptr<mpc::Plugin>& model,
                                             const lv2host::HostOptions& options = lv2host::HostOptions()) {
    auto instance = std::make_unique<lv2host::Lv2Instance>(library_, setting.rate, options);
    EXPECT_TRUE(instance->isOpen());
    model.reset(mpc::createPlugin());
    model->sampleRate = setting.rate;
    const mpc::Program& program = model->programs[static_cast<size_t>(setting.program)];
    std::vector<float> plain(program.values.begin(), program.values.end());
    for (const auto& [parameter, value] : setting.ports) plain[static_cast<size_t>(parameter)] = value;
    for (int i = 0; i < lv2host::Lv2Instance::kNumParameters; ++i) {
      const mpc::Parameter& record = model->parameters[static_cast<size_t>(i)];
      if (record.meter) continue;
      instance->set(i, plain[static_cast<size_t>(i)]);
      model->setParameterNormalised(i, record.toNormalised(plain[static_cast<size_t>(i)]));
    }
    instance->activate();
    runOnce(*instance);
    return instance;
  }

  void runOnce(lv2host::Lv2Instance& instance) {
    std::vector<float> in(64, 0.0f), outL(64), outR(64);
    instance.run(in.data(), in.data(), outL.data(), outR.data(), 64);
  }

  // Every column's curve, as the weighted middle of its warm pixels, lies
  // within a few dB of the response between the column's neighbours (a steep
  // stretch of curve covers the rows between them). Answers the strongest
  // weight seen.
  int checkCurve(const mpc::lv2::InlineDisplaySurface& s, const mpc::Plugin& model, const std::string& what) {
    std::vector<double> hz(static_cast<size_t>(s.width)), db(hz.size());
    for (int x = 0; x < s.width; ++x) hz[static_cast<size_t>(x)] = frequencyOfColumn(x, s.width);
    EXPECT_TRUE(model.magnitudeResponse(hz.data(), db.data(), s.width, false));
    const double tolerance = 3.0 / 40.0 * s.height + 1.5;  // 3 dB, and the line's own width
    int strongest = 0;
    int checked = 0;
    for (int x = 1; x + 1 < s.width; ++x) {
      double weighted = 0.0, total = 0.0;
      for (int y = 0; y < s.height; ++y) {
        const int weight = curveWeight(pixelAt(s, x, y));
        weighted += weight * (y + 0.5);
        total += weight;
        strongest = std::max(strongest, weight);
      }
      double low = 1e9, high = -1e9;
      for (int k = x - 1; k <= x + 1; ++k) {
        const double row = rowOfDecibels(std::clamp(db[static_cast<size_t>(k)], -22.0, 22.0), s.height);
        low = std::min(low, row);
        high = std::max(high, row);
      }
      // A curve beyond the picture leaves the column empty.
      if (high < 0.0 || low > s.height) {
        EXPECT_LT(total, 255.0 * 2) << what << ": column " << x << " drawn, the curve is off the picture";
        continue;
      }
      if (low < 1.0 || high > s.height - 1.0) continue;  // along the edge: partly clipped
      if (total == 0.0) {
        ADD_FAILURE() << what << ": column " << x << " has no curve";
        continue;
      }
      const double row = weighted / total;
      EXPECT_GE(row, low - tolerance) << what << ": column " << x << " (" << hz[static_cast<size_t>(x)] << " Hz)";
      EXPECT_LE(row, high + tolerance) << what << ": column " << x << " (" << hz[static_cast<size_t>(x)] << " Hz)";
      ++checked;
    }
    EXPECT_GT(checked, s.width / 3) << what << ": too little of the curve inside the picture";
    return strongest;
  }

  lv2host::Lv2Library library_;
};

TEST_F(Lv2InlineDisplayTest, CurveFollowsTheResponseAtEverySizeAndSetting) {
  const Setting settings[] = {
      {"Flat", 0, 48000.0, {}},
      {"Air & Weight", 1, 48000.0, {}},
      {"Telephone at 44.1 kHz", 5, 44100.0, {}},
      {"Vocal Presence, Output -6 dB", 2, 44100.0, {{kOutput, -6.0f}}},
      {"bells and high Q at full gain", 0, 48000.0,
       {{kHfFreq, 3.0f}, {kHfShape, 1.0f}, {kHfGain, 10.0f}, {kHmFreq, 4.0f}, {kHmHighQ, 1.0f}, {kHmGain, -10.0f},
        {kLmFreq, 8.0f}, {kLmGain, 10.0f}, {kLfFreq, 2.0f}, {kLfGain, -10.0f}}},
      {"HP and LP far in, Output +12 dB", 0, 48000.0, {{kHp, 5.0f}, {kLp, 0.0f}, {kOutput, 12.0f}}},
      {"Snare Crack at an unserved rate: the flat line heard", 3, 96000.0, {{kOutput, 4.0f}}},
  };
  // Ardour's strips ask for their width and a height up to about the width;
  // a host may offer far more height than the picture takes.
  const Size sizes[] = {{100, 100}, {160, 60}, {213, 213}, {300, 300}, {97, 2000}, {24, 16}};
  for (const Setting& setting : settings) {
    std::unique_ptr<mpc::Plugin> model;
    auto instance = open(setting, model);
    for (const Size& size : sizes) {
      const std::string what = std::string(setting.what) + " at " + std::to_string(size.width) + "x" +
                               std::to_string(size.maxHeight);
      const mpc::lv2::InlineDisplaySurface* s = instance->render(size.width, size.maxHeight);
      ASSERT_NE(s, nullptr) << what;
      ASSERT_NE(s->data, nullptr) << what;
      EXPECT_EQ(s->width, static_cast<int>(size.width)) << what;
      EXPECT_GT(s->height, 0) << what;
      EXPECT_LE(s->height, static_cast<int>(std::min(size.maxHeight, size.width))) << what;
      EXPECT_GE(s->stride, 4 * s->width) << what;
      // Opaque: the host draws nothing of its own behind it.
      for (int y = 0; y < s->height; ++y) {
        for (int x = 0; x < s->width; ++x) ASSERT_EQ(pixelAt(*s, x, y) >> 24, 0xffu) << what;
      }
      if (size.width >= 60) {
        EXPECT_GT(checkCurve(*s, *model, what), 120) << what << ": the curve is not drawn in full colour";
      }
    }
  }
}

TEST_F(Lv2InlineDisplayTest, DimmedWhileEqInOrPowerKeepsTheCurveOut) {
  const Setting bypasses[] = {
      {"EQ In off", 1, 48000.0, {{kEqIn, 0.0f}}},
      {"Power off", 1, 48000.0, {{kPower, 0.0f}}},
  };
  std::unique_ptr<mpc::Plugin> model;
  auto engaged = open({"Air & Weight", 1, 48000.0, {}}, model);
  const int full = checkCurve(*engaged->render(200, 200), *model, "engaged");
  for (const Setting& setting : bypasses) {
    auto instance = open(setting, model);
    // The settings' curve stays in the picture, in a dim colour.
    const int dim = checkCurve(*instance->render(200, 200), *model, setting.what);
    EXPECT_GT(dim, 20) << setting.what;
    EXPECT_LT(dim, full / 2) << setting.what;
  }
}

TEST_F(Lv2InlineDisplayTest, OneBufferKeptAndNothingDrawnOutsideTheImage) {
  std::unique_ptr<mpc::Plugin> model;
  auto instance = open({"HP and LP far in", 0, 48000.0, {{kHp, 5.0f}, {kLp, 0.0f}, {kOutput, 12.0f}}}, model);
  const mpc::lv2::InlineDisplaySurface* large = instance->render(300, 300);
  ASSERT_NE(large, nullptr);
  unsigned char* data = large->data;
  const size_t largeBytes = static_cast<size_t>(large->height) * static_cast<size_t>(large->stride);
  // Smaller pictures draw into the same buffer and leave the rest alone.
  for (const Size size : {Size{120, 80}, Size{200, 40}, Size{1, 1}}) {
    std::memset(data, 0x5a, largeBytes);
    const mpc::lv2::InlineDisplaySurface* small = instance->render(size.width, size.maxHeight);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->data, data) << size.width << "x" << size.maxHeight;
    const size_t used = static_cast<size_t>(small->height) * static_cast<size_t>(small->stride);
    for (size_t i = used; i < largeBytes; ++i) {
      ASSERT_EQ(data[i], 0x5a) << size.width << "x" << size.maxHeight << ": byte " << i << " written";
    }
  }
  EXPECT_EQ(instance->render(300, 300)->data, data);
  EXPECT_EQ(instance->render(0, 100), nullptr);
  EXPECT_EQ(instance->render(100, 0), nullptr);
}

TEST_F(Lv2InlineDisplayTest, RunAsksForARedrawOnlyWhenThePictureChanges) {
  std::unique_ptr<mpc::Plugin> model;
  auto instance = open({"Flat", 0, 44100.0, {}}, model, lv2host::HostOptions{true, 0, true});
  EXPECT_EQ(instance->queueDrawCalls(), 1) << "the first run shows the starting values";
  struct Step {
    const char* what;
    std::vector<std::pair<int, float>> ports;
    bool redraw;
  };
  const Step steps[] = {
      {"nothing changed (the meters move)", {}, false},
      {"HF Gain", {{kHfGain, 4.0f}}, true},
      {"Phase changes no magnitude", {{kPhase, 1.0f}}, false},
      {"the same value again", {{kHfGain, 4.0f}}, false},
      {"EQ In dims the curve", {{kEqIn, 0.0f}}, true},
      {"Output and a band together: one request", {{kOutput, -3.0f}, {kLmGain, 2.0f}}, true},
      {"Power", {{kPower, 0.0f}}, true},
  };
  for (const Step& step : steps) {
    const int before = instance->queueDrawCalls();
    for (const auto& [parameter, plain] : step.ports) instance->set(parameter, plain);
    runOnce(*instance);
    runOnce(*instance);
    EXPECT_EQ(instance->queueDrawCalls() - before, step.redraw ? 1 : 0) << step.what;
  }
  // A state restored from the host's other thread is drawn after the next run.
  std::vector<uint8_t> chunk;
  auto other = open({"Telephone", 5, 44100.0, {}}, model);
  ASSERT_EQ(other->save(chunk), LV2_STATE_SUCCESS);
  const int before = instance->queueDrawCalls();
  ASSERT_EQ(instance->restore(chunk), LV2_STATE_SUCCESS);
  runOnce(*instance);
  EXPECT_EQ(instance->queueDrawCalls() - before, 1) << "restored state";

  // Without the feature the display still draws; run asks nothing.
  auto silent = open({"Flat", 0, 44100.0, {{kHfGain, 4.0f}}}, model);
  EXPECT_NE(silent->render(100, 100), nullptr);
}

}  // namespace
