// The same output bits on every build: one automated session through the
// plug-in (program, knobs, Output and Phase glides, Power crossfades, EQ In,
// odd block sizes, both supported rates and an unsupported one), hashed with
// the VU readings. The digests are those of the native build; the ARM builds
// run the same test under the emulator.
//
// A processor without fused multiply-add runs the plain path (each product
// rounded before its add) unless QUILLET_EXACT_FMA=1 was set when the
// instance was created: the digests then hold under that variable, and the
// plain path's renders stay within a stated bound of them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  // The session's output (both channels of each block, one after the other)
  // is appended to `rendered` when given.
  uint64_t session(float rate, std::vector<float>* rendered = nullptr) {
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
      if (rendered != nullptr) {
        rendered->insert(rendered->end(), outLeft.begin(), outLeft.end());
        rendered->insert(rendered->end(), outRight.begin(), outRight.end());
      }
      const float vu = host.getParameter(kVu);
      digest.add(&vu, sizeof vu);
    }
    return digest.value;
  }

  // Program `program` (0 to 5) settled on a second of noise over two sines at
  // 44100 Hz in blocks of 512, both channels.
  std::vector<float> programRender(int32_t program) {
    switchOn(44100.0f, 512);
    host.dispatch(effSetProgram, 0, program);
    std::vector<float> rendered;
    uint32_t seed = 777;
    for (int block = 0; block < 86; ++block) {
      std::vector<float> left(512);
      std::vector<float> right(512);
      for (int32_t i = 0; i < 512; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(block * 512 + i) / 44100.0;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        left[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 61.0 * t)) + 0.2f * noise;
        right[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 3100.0 * t)) - 0.2f * noise;
      }
      std::vector<float> outRight;
      const std::vector<float> outLeft = run(left, &outRight, right);
      rendered.insert(rendered.end(), outLeft.begin(), outLeft.end());
      rendered.insert(rendered.end(), outRight.begin(), outRight.end());
    }
    return rendered;
  }
};

// Where two float renders differ most: in units in the last place, and the
// largest difference in dB relative to full scale (-inf when equal).
struct Difference {
  int64_t ulps = 0;
  double dbfs = -INFINITY;
};

// A float's place on the line of all floats, so that neighbours differ by one.
int64_t orderedBits(float x) {
  int32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits < 0 ? -static_cast<int64_t>(bits & 0x7fffffff) : bits;
}

Difference differenceOf(const std::vector<float>& a, const std::vector<float>& b) {
  Difference d;
  double largest = 0.0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int64_t apart = orderedBits(a[i]) - orderedBits(b[i]);
    d.ulps = std::max(d.ulps, apart < 0 ? -apart : apart);
    largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - b[i]));
  }
  if (largest > 0.0) d.dbfs = 20.0 * std::log10(largest);
  return d;
}

// QUILLET_EXACT_FMA while an instance is created, unset again afterwards.
class ExactFusedMultiplyAdd {
 public:
  ExactFusedMultiplyAdd() { setenv("QUILLET_EXACT_FMA", "1", 1); }
  ~ExactFusedMultiplyAdd() { unsetenv("QUILLET_EXACT_FMA"); }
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

// The default path on this processor against the exact one, over the digest
// sessions and the six programs. Where the processor has fused multiply-add
// both are the fused path and equal; without it the default is the plain
// path, whose bound the README states, and the exact one gives the digests
// above.
TEST_F(OutputDigestTest, DefaultPathStaysNearTheExactRender) {
  // The level bound is the one a listener meets: a few units of a full-scale
  // sample. Near a zero crossing a sample's own unit is tiny, so the same
  // difference there counts many of them.
  constexpr int64_t kMaxUlps = 4096;
  constexpr double kMaxDbfs = -120.0;
  struct Case {
    const char* name;
    float rate;  // a digest session's rate, or 0 for program `program`
    int32_t program;
  };
  const Case cases[] = {{"session at 44100 Hz", 44100.0f, 0}, {"session at 48000 Hz", 48000.0f, 0},
                        {"Flat", 0.0f, 0},          {"Air & Weight", 0.0f, 1},
                        {"Vocal Presence", 0.0f, 2}, {"Snare Crack", 0.0f, 3},
                        {"Kick Thump", 0.0f, 4},    {"Telephone", 0.0f, 5}};
  auto render = [&](const Case& c) {
    EXPECT_NE(host.open(), nullptr);
    if (c.rate > 0.0f) {
      std::vector<float> rendered;
      session(c.rate, &rendered);
      return rendered;
    }
    return programRender(c.program);
  };
  Difference worst;
  for (const Case& c : cases) {
    const std::vector<float> byDefault = render(c);
    std::vector<float> exact;
    {
      ExactFusedMultiplyAdd asked;
      exact = render(c);
    }
    ASSERT_EQ(byDefault.size(), exact.size()) << c.name;
    const Difference d = differenceOf(byDefault, exact);
    std::printf("%-20s %6lld ulps %8.1f dBFS\n", c.name, static_cast<long long>(d.ulps), d.dbfs);
    EXPECT_LE(d.ulps, kMaxUlps) << c.name;
    EXPECT_LE(d.dbfs, kMaxDbfs) << c.name;
    worst.ulps = std::max(worst.ulps, d.ulps);
    worst.dbfs = std::max(worst.dbfs, d.dbfs);
  }
  std::printf("largest difference: %lld ulps, %.1f dBFS\n", static_cast<long long>(worst.ulps),
              worst.dbfs);
}

}  // namespace
}  // namespace modeltest
