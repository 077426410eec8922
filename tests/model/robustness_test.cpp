// What hosts may throw at the model: non-finite samples that reach the output,
// any announced block size and blocks longer than announced, any sample rate.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/model/model_fixture.h"

namespace modeltest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A deterministic noise in -0.5..0.5.
std::vector<float> noise(int32_t frames, uint32_t seed) {
  std::vector<float> samples(static_cast<size_t>(frames));
  for (float& x : samples) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  return samples;
}

bool allFinite(const std::vector<float>& samples) {
  for (float x : samples) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

class RobustnessTest : public ModelTest {};

// Power off passes the raw input, an unsupported rate passes it with gain: a
// NaN or infinity then reaches the output, but not the meters for good.
TEST_F(RobustnessTest, MetersRecoverFromNonFiniteOutput) {
  struct Case {
    const char* what;
    float rate;
    bool powerOn;
  };
  const Case cases[] = {{"Power off", 44100.0f, false}, {"unsupported rate", 96000.0f, true}};
  for (const Case& c : cases) {
    ASSERT_NE(host.open(), nullptr);
    host.setParameter(kPower, c.powerOn ? 1.0f : 0.0f);
    switchOn(c.rate, 512);
    std::vector<float> bad = sine(512, 0.5, 440.0, c.rate);
    bad[10] = kNaN;
    bad[20] = kInf;
    bad[30] = -kInf;
    const std::vector<float> out = run(bad);
    EXPECT_TRUE(std::isnan(out[10])) << c.what;
    int64_t offset = 0;
    for (int b = 0; b < static_cast<int>(2 * c.rate / 512); ++b) {
      const std::vector<float> fine = run(sine(512, 0.178, 1000.0, c.rate, offset));
      offset += 512;
      ASSERT_TRUE(allFinite(fine)) << c.what << " block " << b;
    }
    const float vu = host.getParameter(kVu);
    EXPECT_NEAR(-40.0f + 46.0f * vu, 0.0f, 0.3f) << c.what;
    for (int32_t meter : {16, 17}) {
      EXPECT_TRUE(std::isfinite(host.getParameter(meter))) << c.what;
    }
  }
}

// A block longer than the dry rings (16384 frames for an announced 128) must
// still find its own input for the Power bypass, with separate and with shared
// buffers.
TEST_F(RobustnessTest, BlocksLongerThanTheRingsKeepTheirDrySignal) {
  constexpr int32_t kLong = 40000;
  for (bool inPlace : {false, true}) {
    ASSERT_NE(host.open(), nullptr);
    host.setParameter(kOutput, outputGain(6.0f));
    switchOn(44100.0f, 128);
    run(noise(128, 7));
    host.setParameter(kPower, 0.0f);  // the crossfade starts with the long block

    testhost::StereoBuffers buffers(kLong);
    buffers.input[0] = noise(kLong, 1);
    buffers.input[1] = noise(kLong, 2);
    buffers.inputs[0] = buffers.input[0].data();
    buffers.inputs[1] = buffers.input[1].data();
    const std::vector<float> left = buffers.input[0];
    const std::vector<float> right = buffers.input[1];
    float** outputs = inPlace ? buffers.inputs : buffers.outputs;
    host.processReplacing(buffers.inputs, outputs, kLong);
    int wrong = 0;
    for (int32_t i = 441; i < kLong; ++i) {
      wrong += outputs[0][i] != left[static_cast<size_t>(i)];
      wrong += outputs[1][i] != right[static_cast<size_t>(i)];
    }
    EXPECT_EQ(wrong, 0) << (inPlace ? "in place" : "separate buffers");
  }
}

// A long block renders exactly as the same audio in shorter blocks would.
TEST_F(RobustnessTest, ALongBlockSoundsLikeItsPieces) {
  constexpr int32_t kLong = 40000;
  const std::vector<float> input = noise(kLong, 3);
  std::vector<float> whole;
  std::vector<float> pieces;
  for (bool split : {false, true}) {
    ASSERT_NE(host.open(), nullptr);
    host.dispatch(effSetProgram, 0, 3);
    switchOn(48000.0f, 128);
    host.setParameter(kPhase, 1.0f);
    host.setParameter(5, bandGain(-6.0f));
    std::vector<float>& out = split ? pieces : whole;
    if (!split) {
      out = run(input);
    } else {
      for (int32_t first = 0; first < kLong; first += 16384) {
        const int32_t frames = std::min<int32_t>(16384, kLong - first);
        const std::vector<float> part = run(std::vector<float>(input.begin() + first, input.begin() + first + frames));
        out.insert(out.end(), part.begin(), part.end());
      }
    }
  }
  EXPECT_EQ(whole, pieces);
}

// Any int32 block size a host may announce: the model keeps working with
// bounded rings.
TEST_F(RobustnessTest, AnyAnnouncedBlockSize) {
  for (int32_t blockSize : {std::numeric_limits<int32_t>::max(), 1 << 30, 65537, 0, -1,
                            std::numeric_limits<int32_t>::min()}) {
    ASSERT_NE(host.open(), nullptr);
    switchOn(44100.0f, blockSize);
    host.setParameter(kPower, 0.0f);
    const std::vector<float> input = noise(2048, 4);
    const std::vector<float> out = run(input);
    EXPECT_TRUE(allFinite(out)) << blockSize;
    EXPECT_EQ(std::vector<float>(out.begin() + 441, out.end()),
              std::vector<float>(input.begin() + 441, input.end()))
        << blockSize;
  }
}

// Any sample rate: the gain stage, the Power crossfade and the meters still
// work on finite, bounded time constants.
TEST_F(RobustnessTest, AnySampleRate) {
  const float rates[] = {0.0f, -44100.0f, kNaN, kInf, -kInf, 1e30f, std::numeric_limits<float>::max(),
                         1.0f, 999.0f, 1e-30f, 2.5e6f};
  for (float rate : rates) {
    ASSERT_NE(host.open(), nullptr);
    switchOn(rate, 512);
    host.setParameter(kOutput, outputGain(-6.0f));
    host.setParameter(kPower, 0.0f);
    const std::vector<float> input = noise(512, 5);
    std::vector<float> out;
    for (int b = 0; b < 60; ++b) {  // 30720 frames: longer than the slowest 10 ms fade (1 MHz)
      out = run(input);
      ASSERT_TRUE(allFinite(out)) << rate;
    }
    EXPECT_EQ(out, input) << rate;
    for (int32_t meter : {16, 17, kVu}) {
      const float value = host.getParameter(meter);
      EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << rate << " meter " << meter;
    }
  }
}

}  // namespace
}  // namespace modeltest
