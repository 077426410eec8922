// The VST 3 library's process under the same probe: once active, process
// allocates nothing, takes no lock and makes none of the watched system calls
// on the paths a VST 3 host takes: changes at offsets inside a block (the
// block in slices), a program chosen in a block (every control sent back),
// the bypass, meters sent as output changes every block, blocks without
// frames that only carry changes, in-place buffers, values that are not
// numbers, a restored state, and blocks longer than the host announced.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/realtime/audio_thread_probe.h"
#include "tests/vst3host/vst3_test_host.h"
#include "vst3/class_identity.h"

namespace {

enum Parameter : vst3::ParamID {
  kOutput = 0, kEqIn = 1, kHp = 2, kLp = 3, kHfFreq = 4, kHfGain = 5, kHmFreq = 7, kHmGain = 8,
  kLmHighQ = 12, kLfGain = 14, kLfShape = 15, kPhase = 18, kVu = 19, kPower = 20,
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Point {
  vst3::ParamID id;
  int32_t offset;
  double value;  // the host's normalised value
};

// One step of a session: changes carried by each block, then the blocks.
struct Step {
  const char* what;
  int blocks;
  int32_t frames;
  float signal;  // 0: digital silence
  bool inPlace;
  std::vector<Point> points;  // in the step's first block
};

class Vst3RealtimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(library_.isLoaded()) << library_.error(); }

  void render(vst3host::Vst3Instance& instance, const Step& step) {
    for (int b = 0; b < step.blocks; ++b) {
      const auto size = static_cast<size_t>(step.frames);
      for (int c = 0; c < 2; ++c) {
        if (input_[c].size() < size + 1) input_[c].resize(size + 1);
        if (output_[c].size() < size + 1) output_[c].resize(size + 1);
        for (size_t i = 0; i < size; ++i) {
          const double t = static_cast<double>(phase_ + i);
          input_[c][i] = step.signal * static_cast<float>(0.6 * std::sin(t * 0.029 * (c + 1)) + 0.3 * std::sin(t * 0.41));
        }
      }
      phase_ += size;
      if (b == 0) {
        for (const Point& point : step.points) instance.inputChanges.add(point.id, point.offset, point.value);
      }
      float* out[2] = {step.inPlace ? input_[0].data() : output_[0].data(),
                       step.inPlace ? input_[1].data() : output_[1].data()};
      probe::startWatching();
      instance.process(input_[0].data(), input_[1].data(), out[0], out[1], step.frames);
      const probe::Findings findings = probe::stopWatching();
      EXPECT_EQ(findings.calls, 0u) << step.what << " (" << step.frames << " frames): " << findings.calls
                                    << " forbidden call(s), the first " << (findings.first ? findings.first : "?");
      ++blocks_;
    }
  }

  vst3host::Vst3Library library_;
  std::vector<float> input_[2];
  std::vector<float> output_[2];
  size_t phase_ = 0;
  int blocks_ = 0;
};

TEST_F(Vst3RealtimeTest, EveryPathOfProcess) {
  vst3host::Vst3Instance instance(library_);
  ASSERT_TRUE(instance.isOpen());
  // prepare allocates the dry rings at activation, inside the library: the
  // probe must see it, or its silence below would mean nothing.
  probe::startWatching();
  instance.start(44100.0, 512);
  EXPECT_GE(probe::stopWatching().calls, 1u) << "the VST 3 library's allocations went unseen";

  constexpr vst3::ParamID kProgram = mpc::vst3::kProgramChangeId;
  const Step session[] = {
      {"first block", 1, 512, 0.5f, false, {{kHfGain, 0, 0.65}}},
      {"steady signal, meters sent back", 140, 512, 0.5f, false, {}},
      {"silence until asleep", 40, 512, 0.0f, false, {}},
      {"woken by a change at an offset", 1, 512, 0.0f, false, {{kHfGain, 300, 0.8}}},
      {"filter positions switched at offsets: the block in slices", 1, 256, 0.5f, false,
       {{kHp, 3, 0.6}, {kLp, 17, 0.2}, {kHfFreq, 17, 0.2}, {kHmFreq, 100, 0.9}, {kLfShape, 255, 1.0},
        {kLmHighQ, 0, 1.0}, {kHp, 200, 0.0}}},
      {"after the switches", 8, 256, 0.5f, false, {}},
      {"a program in the block: every control sent back", 2, 256, 0.5f, false, {{kProgram, 64, 0.6}}},
      {"gains glide", 6, 333, 0.5f, false, {{kHmGain, 0, 0.0}, {kLfGain, 10, 1.0}}},
      {"bypassed through the host's bypass, in place", 10, 64, 0.5f, true, {{kPower, 0, 1.0}}},
      {"bypass off, single frames", 200, 1, 0.5f, true, {{kPower, 0, 0.0}}},
      {"EQ In, Phase and Output glide", 20, 128, 0.5f, false, {{kEqIn, 0, 0.0}, {kPhase, 5, 1.0}, {kOutput, 9, 1.0}}},
      {"values that are not numbers, offsets outside the block", 2, 512, 0.5f, false,
       {{kHfGain, 0, kNaN}, {kOutput, -5, kNaN}, {kHp, 9999, 0.4}, {kVu, 0, 0.5}, {12345, 0, 0.5}}},
      {"a block without frames carries a change", 3, 0, 0.5f, false, {{kHfGain, 0, 0.3}}},
      {"a block eight times longer than announced", 1, 4096, 0.5f, false, {}},
      {"a block longer than the dry rings, in place", 1, 40000, 0.5f, true, {}},
  };
  for (const Step& step : session) render(instance, step);

  // A restored state (on the host's other thread, between blocks) holds from
  // the next block, with a reset inside it.
  std::vector<uint8_t> chunk;
  ASSERT_EQ(instance.save(chunk), vst3::kResultOk);
  instance.set(kHfFreq, 1.0);
  ASSERT_EQ(instance.restore(chunk), vst3::kResultOk);
  render(instance, {"state restored", 4, 512, 0.5f, false, {}});

  // Stopped and started again at the same rate: nothing to prepare again.
  instance.stop();
  instance.start(44100.0, 512);
  render(instance, {"started again", 20, 512, 0.5f, false, {{kHp, 0, 0.0}}});
  EXPECT_GT(instance.get(kVu), 0.0) << "the VU was never sent";

  vst3host::Vst3Instance unserved(library_);
  unserved.start(96000.0, 512);
  render(unserved, {"an unserved rate, engine off", 40, 512, 0.5f, false, {{kOutput, 0, 0.25}}});
  render(unserved, {"an unserved rate, falling asleep", 60, 512, 0.0f, false, {}});
  EXPECT_GT(blocks_, 500);
}

}  // namespace
