// The LV2 library against the VST 2 library built from the same plug-in:
// the same settings, reached through control ports with plain values, give
// the same output bits as the VST 2 library given normalised values, block
// sizes, sleep, port changes and in-place buffers included; the LV2 state is
// the VST 2 chunk, byte for byte, and a chunk saved by one loads in the other.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lv2/bundle_identity.h"
#include "shell/plugin.h"
#include "model/parameter_indices.h"
#include "tests/host/test_host.h"
#include "tests/lv2host/lv2_test_host.h"

namespace {

using namespace quillet;  // the parameter indices

// A change a host makes before a block: the parameter's plain value.
struct Change {
  int block;
  int parameter;
  float plain;
};

struct RenderCase {
  const char* what;
  int program;
  double rate;
  uint32_t frames;  // per block
  int blocks;
  bool inPlace;  // the LV2 host hands the same buffers for input and output
  int silentFrom, silentTo;  // blocks of digital silence (the plug-in falls asleep)
  std::vector<Change> changes;
};

float signalAt(uint64_t frame, int channel) {
  const double t = static_cast<double>(frame);
  return static_cast<float>(0.4 * std::sin(t * 0.021 * (channel + 1)) + 0.2 * std::sin(t * 0.37 + channel));
}

class Lv2AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lv2_.isLoaded()) << lv2_.error();
    ASSERT_TRUE(vst_.isLoaded()) << vst_.error();
  }

  float normalised(int parameter, float plain) const {
    return records_->parameters[static_cast<size_t>(parameter)].toNormalised(plain);
  }

  // The program's values on the control ports, as a host loads a preset.
  void loadPreset(lv2host::Lv2Instance& instance, int program) const {
    const mpc::Program& values = records_->programs[static_cast<size_t>(program)];
    for (int i = 0; i < lv2host::Lv2Instance::kNumParameters; ++i) instance.set(i, values.values[static_cast<size_t>(i)]);
  }

  std::vector<float> renderLv2(const RenderCase& c) const {
    lv2host::Lv2Instance instance(lv2_, c.rate);
    EXPECT_TRUE(instance.isOpen());
    loadPreset(instance, c.program);
    instance.activate();
    return render(c, [&](float* in[2], float* out[2], uint32_t frames) {
      if (c.inPlace) {
        instance.run(in[0], in[1], in[0], in[1], frames);
      } else {
        instance.run(in[0], in[1], out[0], out[1], frames);
      }
    }, [&](const Change& change) { instance.set(change.parameter, change.plain); }, c.inPlace);
  }

  std::vector<float> renderVst(const RenderCase& c) const {
    testhost::HostInstance host(vst_);
    AEffect* effect = host.open();
    EXPECT_NE(effect, nullptr);
    host.dispatch(effSetProgram, 0, c.program);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(c.rate));
    host.dispatch(effSetBlockSize, 0, static_cast<intptr_t>(c.frames));
    host.dispatch(effMainsChanged, 0, 1);
    return render(c, [&](float* in[2], float* out[2], uint32_t frames) {
      host.processReplacing(in, out, static_cast<int32_t>(frames));
    }, [&](const Change& change) { host.setParameter(change.parameter, normalised(change.parameter, change.plain)); },
                  false);
  }

  template <typename Run, typename Apply>
  static std::vector<float> render(const RenderCase& c, Run run, Apply apply, bool inPlace) {
    std::vector<float> result;
    std::vector<float> in[2], out[2];
    uint64_t frame = 0;
    for (int b = 0; b < c.blocks; ++b) {
      for (const Change& change : c.changes) {
        if (change.block == b) apply(change);
      }
      const bool silent = b >= c.silentFrom && b < c.silentTo;
      for (int ch = 0; ch < 2; ++ch) {
        in[ch].resize(c.frames);
        out[ch].assign(c.frames, 0.0f);
        for (uint32_t i = 0; i < c.frames; ++i) in[ch][i] = silent ? 0.0f : signalAt(frame + i, ch);
      }
      float* inputs[2] = {in[0].data(), in[1].data()};
      float* outputs[2] = {out[0].data(), out[1].data()};
      run(inputs, outputs, c.frames);
      const std::vector<float>* produced = inPlace ? in : out;
      for (uint32_t i = 0; i < c.frames; ++i) {
        result.push_back(produced[0][i]);
        result.push_back(produced[1][i]);
      }
      frame += c.frames;
    }
    return result;
  }

  std::vector<uint8_t> vstChunkAfter(int program, const std::vector<Change>& changes) const {
    testhost::HostInstance host(vst_);
    host.open();
    host.dispatch(effSetProgram, 0, program);
    for (const Change& change : changes) host.setParameter(change.parameter, normalised(change.parameter, change.plain));
    return host.getChunk();
  }

  static void runSilence(lv2host::Lv2Instance& instance, uint32_t frames = 64) {
    std::vector<float> zero(frames, 0.0f), left(frames), right(frames);
    instance.run(zero.data(), zero.data(), left.data(), right.data(), frames);
  }

  lv2host::Lv2Library lv2_;
  testhost::PluginLibrary vst_;
  std::unique_ptr<mpc::Plugin> records_{mpc::createPlugin()};
};

TEST_F(Lv2AdapterTest, SameBitsAsTheVst2LibraryForTheSameSettings) {
  const RenderCase cases[] = {
      {"program, port changes, sleep and a port change that wakes it", 3, 48000.0, 256, 260, false, 140, 220,
       {{0, kOutput, -3.0f}, {40, kHfGain, 7.5f}, {60, kHmFreq, 8.0f}, {80, kPhase, 1.0f}, {100, kPower, 0.0f},
        {120, kPower, 1.0f}, {200, kLfGain, -5.0f}, {240, kHpFilter, 5.0f}}},
      {"one frame per run, in place, as lv2apply runs", 5, 44100.0, 1, 6000, true, 3000, 3100,
       {{0, kOutput, 4.0f}, {2000, kEqIn, 0.0f}, {2500, kEqIn, 1.0f}}},
      {"odd blocks in place, positions between the labels' values", 4, 44100.0, 1000, 60, true, -1, -1,
       {{10, kHfFreq, 2.4f}, {20, kLmGain, 11.0f}, {30, kOutput, -40.0f}}},
      {"a rate without tables: Output, Phase and Power only", 1, 96000.0, 512, 80, false, 30, 60,
       {{0, kOutput, -6.0f}, {20, kPhase, 1.0f}, {65, kPower, 0.0f}}},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> lv2 = renderLv2(c);
    const std::vector<float> vst = renderVst(c);
    ASSERT_EQ(lv2.size(), vst.size());
    size_t differing = 0, first = lv2.size();
    for (size_t i = 0; i < lv2.size(); ++i) {
      if (std::memcmp(&lv2[i], &vst[i], sizeof(float)) != 0) {
        ++differing;
        if (first == lv2.size()) first = i;
      }
    }
    EXPECT_EQ(differing, 0u) << "first at sample " << first << " (frame " << first / 2 << ")";
    double energy = 0.0;
    for (const float s : lv2) energy += static_cast<double>(s) * s;
    EXPECT_GT(energy, 1.0) << "the render is silent";
  }
}

TEST_F(Lv2AdapterTest, StateIsTheVst2ChunkAndEachFormatLoadsTheOthers) {
  const std::vector<Change> changes = {{0, kOutput, -3.0f}, {0, kHfGain, 2.25f}, {0, kHmFreq, 7.0f}};
  lv2host::Lv2Instance lv2(lv2_, 48000.0);
  loadPreset(lv2, 2);
  for (const Change& change : changes) lv2.set(change.parameter, change.plain);
  lv2.activate();
  runSilence(lv2);  // the ports are taken with the first run
  std::vector<uint8_t> lv2Chunk;
  ASSERT_EQ(lv2.save(lv2Chunk), LV2_STATE_SUCCESS);
  const std::vector<uint8_t> vstChunk = vstChunkAfter(2, changes);
  ASSERT_EQ(lv2Chunk.size(), 316u);
  EXPECT_EQ(std::memcmp(lv2Chunk.data(), "MPCP", 4), 0);
  EXPECT_EQ(lv2Chunk, vstChunk) << "the LV2 state differs from the VST 2 chunk of the same settings";

  // A VST 2 host's chunk with a value between the ports' plain steps: the
  // LV2 instance takes it whole, although its ports still show other values,
  // and keeps it over those stale values on the next run.
  testhost::HostInstance vst(vst_);
  vst.open();
  vst.dispatch(effSetProgram, 0, 5);
  vst.setParameter(kHfGain, 0.3712f);
  vst.setParameter(kLfGain, 0.9013f);
  const std::vector<uint8_t> fromVst = vst.getChunk();
  ASSERT_EQ(lv2.restore(fromVst), LV2_STATE_SUCCESS);
  runSilence(lv2);
  std::vector<uint8_t> back;
  ASSERT_EQ(lv2.save(back), LV2_STATE_SUCCESS);
  EXPECT_EQ(back, fromVst) << "the LV2 instance did not keep the VST 2 chunk";

  // Only a port the host changes afterwards moves its parameter.
  lv2.set(kLfGain, -1.0f);
  runSilence(lv2);
  ASSERT_EQ(lv2.save(back), LV2_STATE_SUCCESS);
  vst.setParameter(kLfGain, normalised(kLfGain, -1.0f));
  EXPECT_EQ(back, vst.getChunk());

  // And the other way: the LV2 state in a VST 2 instance.
  testhost::HostInstance other(vst_);
  other.open();
  ASSERT_EQ(other.setChunk(lv2Chunk), 1);
  EXPECT_EQ(other.getChunk(), lv2Chunk);
}

TEST_F(Lv2AdapterTest, StateWithoutAMapAWrongTypeOrABrokenChunk) {
  lv2host::Lv2Instance bare(lv2_, 44100.0, lv2host::HostOptions{false, 0});
  ASSERT_TRUE(bare.isOpen()) << "a host without urid:map must still get an instance";
  std::vector<uint8_t> chunk;
  EXPECT_EQ(bare.save(chunk), LV2_STATE_ERR_NO_FEATURE);
  EXPECT_EQ(bare.restore(vstChunkAfter(1, {})), LV2_STATE_ERR_NO_FEATURE);

  lv2host::Lv2Instance lv2(lv2_, 44100.0);
  loadPreset(lv2, 0);
  lv2.activate();
  runSilence(lv2);
  std::vector<uint8_t> before;
  ASSERT_EQ(lv2.save(before), LV2_STATE_SUCCESS);
  const std::vector<uint8_t> other = vstChunkAfter(4, {});
  EXPECT_EQ(lv2.restore(other, "http://lv2plug.in/ns/ext/atom#String"), LV2_STATE_ERR_BAD_TYPE);
  std::vector<uint8_t> broken(other.begin(), other.begin() + 11);
  EXPECT_NE(lv2.restore(broken), LV2_STATE_SUCCESS);
  // A preset is port values only: nothing of ours to restore, and the ports
  // still count.
  EXPECT_EQ(lv2.restoreNothing(), LV2_STATE_SUCCESS);
  runSilence(lv2);
  std::vector<uint8_t> after;
  ASSERT_EQ(lv2.save(after), LV2_STATE_SUCCESS);
  EXPECT_EQ(after, before);
  lv2.set(kHfGain, 5.0f);
  runSilence(lv2);
  ASSERT_EQ(lv2.save(after), LV2_STATE_SUCCESS);
  EXPECT_NE(after, before);
}

TEST_F(Lv2AdapterTest, OneDescriptorMetersOnOutputPortsAndValuesThatNameNoSetting) {
  EXPECT_STREQ(lv2_.descriptor()->URI, mpc::lv2::kPluginUri);
  EXPECT_EQ(lv2_.entry()(1), nullptr);
  EXPECT_NE(lv2_.stateInterface(), nullptr);
  EXPECT_EQ(lv2_.descriptor()->extension_data("http://lv2plug.in/ns/ext/worker#interface"), nullptr);

  // The meters come out as plain values in their ranges, the VU rising with
  // a loud signal; a NaN on a control port changes nothing.
  RenderCase loud{"loud", 0, 48000.0, 480, 150, false, -1, -1, {}};
  lv2host::Lv2Instance instance(lv2_, loud.rate, lv2host::HostOptions{true, 480});
  loadPreset(instance, 0);
  instance.set(kVu, 123.0f);  // an output: whatever the host leaves there is overwritten
  instance.activate();
  const std::vector<float> reference = renderLv2(loud);
  std::vector<float> produced = render(loud, [&](float* in[2], float* out[2], uint32_t frames) {
    instance.run(in[0], in[1], out[0], out[1], frames);
  }, [](const Change&) {}, false);
  EXPECT_EQ(produced, reference);
  EXPECT_GT(instance.get(kVu), -20.0f);
  EXPECT_LE(instance.get(kVu), 6.0f);
  EXPECT_GE(instance.get(kDspAverage), 0.0f);
  EXPECT_LE(instance.get(kDspPeak), 100.0f);

  std::vector<uint8_t> before, after;
  ASSERT_EQ(instance.save(before), LV2_STATE_SUCCESS);
  instance.set(kHfGain, std::numeric_limits<float>::quiet_NaN());
  instance.set(kOutput, std::numeric_limits<float>::quiet_NaN());
  runSilence(instance);
  ASSERT_EQ(instance.save(after), LV2_STATE_SUCCESS);
  // Compare the settings, not the meters (they moved with the run).
  before.resize(12 + 7 + 8);
  after.resize(12 + 7 + 8);
  EXPECT_EQ(after, before);
}

}  // namespace
