// The same input and settings must give the same output bits on every build
// (x86_64, aarch64, armhf). Each test renders a fixed script of settings
// changes through the engine and compares a digest of the output with the one
// value kept here. A mismatch on one build only is a fault in the arithmetic
// (a contraction, a libm difference), not a value to keep per build.
//
// The digest over the real tables changes whenever the tables are redesigned:
// take the new value from the failure message, after checking that all three
// builds print the same one.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/filter_engine.h"
#include "tests/engine/synthetic_tables.h"
#include "tests/engine/test_signal.h"

namespace quillet {
namespace {

constexpr uint64_t kSyntheticTablesDigest = 0x0281c6cdad912e0e;
constexpr uint64_t kRealTablesDigest = 0xcb5a1e4083b724bc;

using test::Noise;
using test::SyntheticTables;

// 64-bit FNV-1a over the bits of the output samples.
class Digest {
 public:
  void add(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      hash_ ^= (bits >> (8 * i)) & 0xffu;
      hash_ *= 0x100000001b3ULL;
    }
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

EngineSettings startSettings() {
  // Every band engaged, in the manner of a snare preset.
  EngineSettings s;
  s.hpPosition = 4;
  s.lpPosition = 6;
  s.hfFrequency = 5;
  s.hfShape = 1;
  s.hfGain = 0.6;
  s.hmFrequency = 5;
  s.hmHighQ = 1;
  s.hmGain = 0.65;
  s.lmFrequency = 6;
  s.lmGain = 0.4;
  s.lfFrequency = 5;
  s.lfShape = 0;
  s.lfGain = 0.55;
  return s;
}

// Runs the script on a bound engine: position switches, glides across cells
// and across HM position 1's flagged boundary 32, switches competing for the
// priming budget, EQ-in fades, mono and empty blocks and non-finite input.
// Returns how many cell crossfades (flagged boundaries) the script started.
int32_t runScript(FilterEngine& engine, Digest& digest) {
  EngineSettings s = startSettings();
  engine.applySettings(s);
  engine.reset();

  static const int32_t kBlockSizes[] = {256, 128, 1, 0, 37, 512, 64, 3};
  Noise noise(2024);
  std::vector<float> left(512), right(512);
  int32_t cellFades = 0;
  for (int32_t block = 0; block < 96; ++block) {
    switch (block) {
      case 8: s.hpPosition = 2; break;
      case 10: s.hfGain = 0.95; break;
      case 14: s.hmFrequency = 2; s.hmHighQ = 0; s.hmGain = 0.42; break;
      case 30: s.hmGain = 0.58; break;
      case 36: s.eqIn = 0; break;
      case 44: s.eqIn = 1; s.lpPosition = 3; s.lfShape = 1; break;
      case 70: s.hfFrequency = 1; break;
      case 80: s.lmGain = 0.0; s.lfGain = 1.0; break;
      default: break;
    }
    engine.applySettings(s);

    const int32_t frames = kBlockSizes[block % 8];
    const int32_t channels = (block >= 50 && block < 55) ? 1 : (block == 56 ? 0 : 2);
    for (int32_t i = 0; i < frames; ++i) {
      left[i] = noise.nextFloat();
      right[i] = noise.nextFloat(0.25);
    }
    if (block == 60) {
      left[1] = std::numeric_limits<float>::quiet_NaN();
      right[2] = -std::numeric_limits<float>::infinity();
    }
    float* pointers[2] = {left.data(), right.data()};
    bool wasFading[kNumSections];
    for (int32_t i = 0; i < kNumSections; ++i) wasFading[i] = engine.sections[i].fading;
    engine.processBlock(pointers, channels, frames);
    for (int32_t i = 0; i < kNumSections; ++i) {
      const FilterSection& section = engine.sections[i];
      if (section.fading && !wasFading[i] && section.fadeLength == section.cellFadeLength) {
        ++cellFades;
      }
    }
    for (int32_t i = 0; i < frames; ++i) {
      if (channels > 0) digest.add(left[i]);
      if (channels > 1) digest.add(right[i]);
    }
  }
  return cellFades;
}

std::string hex(uint64_t x) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, x);
  return text;
}

TEST(OutputDigest, SyntheticTablesGiveTheSameBitsOnEveryBuild) {
  // Shapes of the real sections; HM and LF have flagged boundaries.
  SyntheticTables hp(6, 1, 3, false);
  SyntheticTables lp(6, 1, 2, false);
  SyntheticTables hf(11, 129, 2, false, {});
  SyntheticTables hm(21, 65, 4, true, {{1, 32}, {1, 51}, {9, 20}});
  SyntheticTables lm(21, 65, 4, true, {{10, 40}});
  SyntheticTables lf(11, 65, 6, true, {{7, 33}});
  const SectionTables tables[kNumSections] = {hp.tables(), lp.tables(), hf.tables(),
                                              hm.tables(), lm.tables(), lf.tables()};
  auto engine = std::make_unique<FilterEngine>();
  Digest digest;
  for (double rate : {44100.0, 48000.0}) {
    engine->bind(tables, 16, rate);
    EXPECT_GT(runScript(*engine, digest), 0) << "no flagged boundary crossed at " << rate;
  }
  EXPECT_EQ(hex(digest.value()), hex(kSyntheticTablesDigest))
      << "computed digest " << hex(digest.value());
}

TEST(OutputDigest, RealTablesGiveTheSameBitsOnEveryBuild) {
  auto engine = std::make_unique<FilterEngine>();
  Digest digest;
  for (double rate : {44100.0, 48000.0}) {
    ASSERT_TRUE(engine->setSampleRate(16, rate));
    EXPECT_GT(runScript(*engine, digest), 0) << "no flagged boundary crossed at " << rate;
  }
  EXPECT_EQ(hex(digest.value()), hex(kRealTablesDigest))
      << "computed digest " << hex(digest.value());
}

}  // namespace
}  // namespace quillet
