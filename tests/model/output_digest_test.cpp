// The same output bits on every build: one automated session through the
// plug-in (program, knobs, Output and Phase glides, Power crossfades, EQ In,
// odd block sizes, both supported rates and an unsupported one), hashed with
// the VU readings. The digests are those of the native build; the ARM builds
// run the same test under the emulator.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/model/model_fixture.h"

namespace modeltest {
namespace {

struct Digest {
  uint64_t value = 1469598103934665603ull;
  void add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      value ^= bytes[i];
      value *= 1099511628211ull;
    }
  }
};

struct Automation {
  int block;
  int32_t index;
  float value;
};

class OutputDigestTest : public ModelTest {
 protected:
  uint64_t session(float rate) {
    switchOn(rate, 512);
    host.dispatch(effSetProgram, 0, 1);
    const Automation automation[] = {
        {3, 0, outputGain(9.5f)}, {5, 18, 1.0f},         {8, 5, bandGain(-7.3f)}, {10, 7, choice(8, 11)},
        {14, 20, 0.0f},           {15, 20, 1.0f},         {19, 1, 0.0f},           {24, 1, 1.0f},
        {26, 14, bandGain(9.1f)}, {28, 13, choice(5, 6)}, {30, 2, choice(4, 6)},   {33, 3, choice(1, 6)},
        {36, 12, 1.0f},           {38, 18, 0.0f},         {40, 0, outputGain(-11.0f)},
    };
    const int32_t sizes[] = {512, 100, 333, 1, 64, 4096, 17};
    Digest digest;
    uint32_t seed = 12345;
    int64_t position = 0;
    for (int block = 0; block < 48; ++block) {
      for (const Automation& a : automation) {
        if (a.block == block) host.setParameter(a.index, a.value);
      }
      const int32_t frames = sizes[block % 7];
      std::vector<float> left(static_cast<size_t>(frames));
      std::vector<float> right(static_cast<size_t>(frames));
      for (int32_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(position + i) / 44100.0;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        left[static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 97.0 * t)) + 0.1f * noise;
        right[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 5003.0 * t)) - 0.05f * noise;
      }
      position += frames;
      std::vector<float> outRight;
      const std::vector<float> outLeft = run(left, &outRight, right);
      digest.add(outLeft.data(), outLeft.size() * sizeof(float));
      digest.add(outRight.data(), outRight.size() * sizeof(float));
      const float vu = host.getParameter(kVu);
      digest.add(&vu, sizeof vu);
    }
    return digest.value;
  }
};

TEST_F(OutputDigestTest, SameBitsOnEveryBuild) {
  struct Case {
    float rate;
    uint64_t digest;
  };
  const Case cases[] = {
      {44100.0f, 0xb8d8210cf7ea0836ull}, {48000.0f, 0x83f99adc4edce168ull}, {96000.0f, 0xa3293a7c2a5461b7ull}};
  for (const Case& c : cases) {
    ASSERT_NE(host.open(), nullptr);
    const uint64_t digest = session(c.rate);
    std::printf("digest at %g Hz: 0x%016llxull\n", c.rate, static_cast<unsigned long long>(digest));
    EXPECT_EQ(digest, c.digest) << c.rate;
  }
}

}  // namespace
}  // namespace modeltest
