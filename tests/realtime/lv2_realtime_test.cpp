// The LV2 library's run under the same probe: once activated, run allocates
// nothing, takes no lock and makes none of the watched system calls on the
// paths an LV2 host takes, which differ from a VST 2 host's: all control
// values taken at the first run after activation (a reset inside the block),
// values changed on the ports between runs, a restored state taken in the
// next run, meters written to output ports every run, in-place buffers, runs
// of no frames, values that are not numbers, blocks longer than the host
// announced through its options, and an output left unconnected; and all of
// it again with the inline display's queue_draw, which run calls only when a
// value the picture shows has changed.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/parameter_indices.h"
#include "tests/lv2host/lv2_test_host.h"
#include "tests/realtime/audio_thread_probe.h"

namespace {

using namespace quillet;  // the parameter indices

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One step of a session: port values the host sets, then blocks of audio.
struct Step {
  const char* what;
  int blocks;
  uint32_t frames;
  float signal;  // 0: digital silence
  bool inPlace;
  std::vector<std::pair<int, float>> ports;  // parameter, plain value
  bool rightUnconnected = false;              // the right output's port holds no buffer
};

class Lv2RealtimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(library_.isLoaded()) << library_.error(); }

  void render(lv2host::Lv2Instance& instance, const Step& step) {
    const int redraws = instance.queueDrawCalls();
    for (const auto& [parameter, plain] : step.ports) instance.set(parameter, plain);
    for (int b = 0; b < step.blocks; ++b) {
      const size_t size = step.frames;
      for (int c = 0; c < 2; ++c) {
        if (input_[c].size() < size) input_[c].resize(size);
        if (output_[c].size() < size) output_[c].resize(size);
        for (size_t i = 0; i < size; ++i) {
          const double t = static_cast<double>(phase_ + i);
          input_[c][i] = step.signal * static_cast<float>(0.6 * std::sin(t * 0.029 * (c + 1)) + 0.3 * std::sin(t * 0.41));
        }
      }
      phase_ += size;
      float* out[2] = {step.inPlace ? input_[0].data() : output_[0].data(),
                       step.inPlace ? input_[1].data() : output_[1].data()};
      if (step.rightUnconnected) out[1] = nullptr;
      probe::startWatching();
      instance.run(input_[0].data(), input_[1].data(), out[0], out[1], step.frames);
      const probe::Findings findings = probe::stopWatching();
      EXPECT_EQ(findings.calls, 0u) << step.what << " (" << step.frames << " frames): " << findings.calls
                                    << " forbidden call(s), the first " << (findings.first ? findings.first : "?");
      ++runs_;
    }
    // Audio and meters move on every run; the picture only with its values.
    if (step.ports.empty()) {
      EXPECT_EQ(instance.queueDrawCalls(), redraws) << step.what << ": a redraw asked for without a change";
    }
  }

  void everyPathOfRun(bool queueDraw);

  lv2host::Lv2Library library_;
  std::vector<float> input_[2];
  std::vector<float> output_[2];
  size_t phase_ = 0;
  int runs_ = 0;
};

void Lv2RealtimeTest::everyPathOfRun(bool queueDraw) {
  lv2host::Lv2Instance instance(library_, 44100.0, lv2host::HostOptions{true, 512, queueDraw});
  ASSERT_TRUE(instance.isOpen());
  instance.set(kOutput, 0.0f);
  instance.set(kEqIn, 1.0f);
  instance.set(kLpFilter, 5.0f);
  instance.set(kPower, 1.0f);
  // prepare allocates the dry rings at activation, inside the library: the
  // probe must see it, or its silence below would mean nothing.
  probe::startWatching();
  instance.activate();
  EXPECT_GE(probe::stopWatching().calls, 1u) << "the LV2 library's allocations went unseen";

  const Step session[] = {
      {"first run: every port taken, reset inside the block", 1, 512, 0.5f, false, {{kHfGain, 3.0f}}},
      {"steady signal, meters written to their ports", 140, 512, 0.5f, false, {}},
      {"silence until asleep", 40, 512, 0.0f, false, {}},
      {"woken by a port", 1, 512, 0.0f, false, {{kHfGain, 6.0f}}},
      {"filter positions switched on the ports", 1, 256, 0.5f, false,
       {{kHpFilter, 3.0f}, {kLpFilter, 1.0f}, {kHfFreq, 1.0f}, {kHmFreq, 9.0f}, {kLfFreq, 1.0f}, {kLfShape, 1.0f},
        {kLmHighQ, 1.0f}}},
      {"after the switches", 8, 256, 0.5f, false, {}},
      {"gains glide", 6, 333, 0.5f, false, {{kHmGain, -10.0f}, {kLfGain, 10.0f}}},
      {"Power crossfade, in place", 10, 64, 0.5f, true, {{kPower, 0.0f}}},
      {"Power back, single frames", 200, 1, 0.5f, true, {{kPower, 1.0f}}},
      {"EQ In, Phase and Output glide", 20, 128, 0.5f, false, {{kEqIn, 0.0f}, {kPhase, 1.0f}, {kOutput, 12.0f}}},
      {"values that are not numbers", 2, 512, 0.5f, false, {{kHfGain, kNaN}, {kOutput, kNaN}, {kHpFilter, kNaN}}},
      {"a run of no frames", 3, 0, 0.5f, false, {{kHfGain, -2.0f}}},
      {"a block eight times longer than announced", 1, 4096, 0.5f, false, {}},
      {"a block longer than the dry rings, in place", 1, 40000, 0.5f, true, {}},
      {"the right output unconnected, in pieces of the spare buffer", 2, 9000, 0.5f, false, {}, true},
  };
  for (const Step& step : session) render(instance, step);

  // A restored state (on the host's other thread, between runs) is taken in
  // the next run, with a reset inside the block.
  std::vector<uint8_t> chunk;
  ASSERT_EQ(instance.save(chunk), LV2_STATE_SUCCESS);
  instance.set(kHfFreq, 5.0f);
  ASSERT_EQ(instance.restore(chunk), LV2_STATE_SUCCESS);
  render(instance, {"state restored: ports noted, reset inside the block", 4, 512, 0.5f, false, {}});

  // Deactivated and activated again: the ports changed meanwhile are the
  // starting point.
  instance.deactivate();
  instance.activate();
  render(instance, {"activated again", 20, 512, 0.5f, false, {{kHpFilter, 0.0f}}});
  EXPECT_GT(instance.get(kVu), -40.0f) << "the VU port was never written";

  lv2host::Lv2Instance unserved(library_, 96000.0, lv2host::HostOptions{true, 0, queueDraw});
  unserved.set(kPower, 1.0f);
  unserved.activate();
  render(unserved, {"an unserved rate, engine off", 40, 512, 0.5f, false, {{kOutput, -6.0f}}});
  render(unserved, {"an unserved rate, falling asleep", 60, 512, 0.0f, false, {}});
  EXPECT_GT(runs_, 500);
  if (queueDraw) {
    EXPECT_GE(instance.queueDrawCalls(), 5) << "the changes on the ports asked for no redraw";
    EXPECT_GE(unserved.queueDrawCalls(), 1);
  }
}

TEST_F(Lv2RealtimeTest, EveryPathOfRun) { everyPathOfRun(false); }

TEST_F(Lv2RealtimeTest, EveryPathOfRunAskingForRedraws) { everyPathOfRun(true); }

}  // namespace
