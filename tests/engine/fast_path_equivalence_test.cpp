// The engine runs stereo blocks in stretches over which nothing changes, each
// stage through a whole stretch by the kernel chosen for the processor; the
// frame-by-frame path is the plain form of the same arithmetic. The two must
// agree bit for bit, with every kernel this processor runs, in the output and
// in everything the engine keeps, whatever the settings do between blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/filter_engine.h"
#include "tests/engine/synthetic_tables.h"
#include "tests/engine/test_signal.h"

namespace quillet {
namespace {

using test::Noise;
using test::SyntheticTables;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

::testing::AssertionResult sameCascade(const BiquadCascade& a, const BiquadCascade& b) {
  if (a.position != b.position || a.cell != b.cell || a.stageCount != b.stageCount) {
    return ::testing::AssertionFailure() << "position, cell or stage count differ";
  }
  for (int32_t i = 0; i < kMaxStages; ++i) {
    const Biquad& p = a.stage[i];
    const Biquad& q = b.stage[i];
    const double left[] = {p.b0, p.b1, p.b2, p.a1, p.a2, p.s1[0], p.s1[1], p.s2[0], p.s2[1]};
    const double right[] = {q.b0, q.b1, q.b2, q.a1, q.a2, q.s1[0], q.s1[1], q.s2[0], q.s2[1]};
    for (int32_t k = 0; k < 9; ++k) {
      if (!sameBits(left[k], right[k])) {
        return ::testing::AssertionFailure() << "stage " << i << " value " << k << ": "
                                             << left[k] << " vs " << right[k];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameSection(const FilterSection& a, const FilterSection& b) {
  if (!sameBits(a.value, b.value) || a.moving != b.moving || a.fading != b.fading ||
      a.fadeCounter != b.fadeCounter || a.fadeLength != b.fadeLength ||
      a.controlCounter != b.controlCounter || a.historyWrite != b.historyWrite) {
    return ::testing::AssertionFailure() << "control state differs (value " << a.value << " vs "
                                         << b.value << ", fading " << a.fading << " vs "
                                         << b.fading << ")";
  }
  if (std::memcmp(a.history, b.history, sizeof a.history) != 0) {
    return ::testing::AssertionFailure() << "history differs";
  }
  auto active = sameCascade(a.active, b.active);
  if (!active) return active << " (active)";
  if (!a.fading) return ::testing::AssertionSuccess();
  auto previous = sameCascade(a.previous, b.previous);
  if (!previous) return previous << " (previous)";
  return ::testing::AssertionSuccess();
}

// A script of settings changes between blocks of odd lengths: glides that
// cross cells and flagged boundaries, position switches that compete for the
// priming budget and wait for running fades, EQ-in fades, blocks longer than
// a chunk, empty and mono blocks and non-finite samples. Two engines run the
// same script, one on the fast path and one frame by frame.
void runScript(FilterEngine& fastPath, FilterEngine& reference, uint32_t seed) {
  Noise random(seed);
  auto pick = [&random](int32_t low, int32_t high) {
    const double u = random.next(0.5) + 0.5;  // [0, 1)
    return low + static_cast<int32_t>(u * (high - low + 1));
  };
  Noise signal(seed * 7u + 1u);
  EngineSettings s;
  s.hpPosition = 3;
  s.hfFrequency = 4;
  s.hmFrequency = 3;
  s.lmFrequency = 5;
  s.lfFrequency = 4;
  s.hfGain = 0.7;
  s.hmGain = 0.3;
  s.lmGain = 0.6;
  s.lfGain = 0.45;
  for (FilterEngine* e : {&fastPath, &reference}) {
    e->applySettings(s);
    e->reset();
  }

  std::vector<float> a[2], b[2];
  for (int32_t block = 0; block < 160; ++block) {
    switch (pick(0, 9)) {
      case 0: s.hmFrequency = pick(1, 11); s.hmHighQ = static_cast<uint8_t>(pick(0, 1)); break;
      case 1: s.hfGain = pick(0, 20) / 20.0; s.lmGain = pick(0, 20) / 20.0; break;
      case 2: s.hmGain = pick(0, 64) / 64.0; break;
      case 3: s.lfFrequency = pick(1, 6); s.lpPosition = pick(1, 6); break;
      case 4: s.eqIn = static_cast<uint8_t>(pick(0, 1)); break;
      case 5: s.hpPosition = pick(1, 6); s.hfFrequency = pick(1, 6); break;
      case 6: s.lfGain = pick(0, 32) / 32.0; s.lfShape = static_cast<uint8_t>(pick(0, 1)); break;
      default: break;
    }
    for (FilterEngine* e : {&fastPath, &reference}) e->applySettings(s);

    static const int32_t kSizes[] = {512, 1, 37, 1300, 0, 64, 16, 700, 255, 3};
    const int32_t frames = kSizes[pick(0, 9)];
    const int32_t channels = pick(0, 15) == 0 ? 1 : 2;
    for (int32_t c = 0; c < 2; ++c) {
      a[c].resize(frames);
      for (int32_t i = 0; i < frames; ++i) a[c][i] = signal.nextFloat(c == 0 ? 0.5 : 0.2);
    }
    if (frames > 20 && pick(0, 7) == 0) {
      a[0][3] = std::numeric_limits<float>::quiet_NaN();
      a[1][17] = std::numeric_limits<float>::infinity();
    }
    b[0] = a[0];
    b[1] = a[1];
    float* pa[2] = {a[0].data(), a[1].data()};
    float* pb[2] = {b[0].data(), b[1].data()};
    fastPath.processBlock(pa, channels, frames);
    reference.processBlockFrameByFrame(pb, channels, frames);

    // An empty block has no buffers to compare (memcmp must not see their null data).
    ASSERT_TRUE(frames == 0 || std::memcmp(a[0].data(), b[0].data(), sizeof(float) * frames) == 0)
        << "left output, block " << block;
    ASSERT_TRUE(frames == 0 || std::memcmp(a[1].data(), b[1].data(), sizeof(float) * frames) == 0)
        << "right output, block " << block;
    ASSERT_TRUE(sameBits(fastPath.eqMix, reference.eqMix)) << "block " << block;
    for (int32_t i = 0; i < kNumSections; ++i) {
      ASSERT_TRUE(sameSection(fastPath.sections[i], reference.sections[i]))
          << "section " << i << ", block " << block;
    }
  }
}

// The reference a kernel is held to: the plain kernels to the plain one.
StageKernel referenceFor(const StageKernel& kernel) {
  return kernel.instructions.isPlain() ? plainReferenceStageKernel() : referenceStageKernel();
}

// Every kernel this processor runs, the references first.
std::vector<StageKernel> kernels() {
  StageKernel all[8];
  return std::vector<StageKernel>(all, all + stageKernelsForThisProcessor(all, 8));
}

TEST(FastPath, MatchesFrameByFrameBitForBitOnTheRealTables) {
  for (const StageKernel& kernel : kernels()) {
    SCOPED_TRACE(kernel.name);
    auto fastPath = std::make_unique<FilterEngine>();
    auto reference = std::make_unique<FilterEngine>();
    fastPath->useKernel(kernel);
    reference->useKernel(referenceFor(kernel));
    for (double rate : {44100.0, 48000.0}) {
      ASSERT_TRUE(fastPath->setSampleRate(16, rate));
      ASSERT_TRUE(reference->setSampleRate(16, rate));
      for (uint32_t seed : {1u, 2u, 3u}) runScript(*fastPath, *reference, seed);
    }
  }
}

TEST(FastPath, MatchesFrameByFrameBitForBitAcrossFlaggedBoundaries) {
  // Flags on the positions the script selects, so that glides wait at flagged
  // boundaries and start cell crossfades.
  SyntheticTables hp(6, 1, 3, false);
  SyntheticTables lp(6, 1, 2, false);
  SyntheticTables hf(11, 129, 2, false, {{5, 40}, {5, 100}});
  SyntheticTables hm(21, 65, 4, true, {{3, 20}, {3, 40}, {4, 32}, {9, 10}});
  SyntheticTables lm(21, 65, 4, true, {{7, 33}, {7, 50}});
  SyntheticTables lf(11, 65, 6, true, {{5, 16}, {5, 48}, {6, 30}});
  const SectionTables tables[kNumSections] = {hp.tables(), lp.tables(), hf.tables(),
                                              hm.tables(), lm.tables(), lf.tables()};
  for (const StageKernel& kernel : kernels()) {
    SCOPED_TRACE(kernel.name);
    auto fastPath = std::make_unique<FilterEngine>();
    auto reference = std::make_unique<FilterEngine>();
    fastPath->useKernel(kernel);
    reference->useKernel(referenceFor(kernel));
    fastPath->bind(tables, 16, 44100.0);
    reference->bind(tables, 16, 44100.0);
    for (uint32_t seed : {4u, 5u, 6u, 7u}) runScript(*fastPath, *reference, seed);
  }
}

// Stable stages with random coefficients near a resonance, and random state.
void fillStages(BiquadCascade& cascade, int32_t stages, Noise& noise) {
  cascade.stageCount = stages;
  for (int32_t i = 0; i < stages; ++i) {
    Biquad& q = cascade.stage[i];
    q = Biquad{0.9 + noise.next(0.1), noise.next(0.4), noise.next(0.2), -0.6 + noise.next(0.2),
               0.3 + noise.next(0.1)};
    q.s1[0] = noise.next(0.01);
    q.s1[1] = noise.next(0.01);
    q.s2[0] = noise.next(0.01);
    q.s2[1] = noise.next(0.01);
  }
}

// Each kernel, against the plain per-sample step: stretches of odd lengths,
// shorter and longer than a group of stages and on both sides of the length
// from which tiles are skewed, through one to six stages, with the state left
// in every stage compared too.
TEST(StageKernels, MatchTheCascadeStepBitForBit) {
  Noise noise(99);
  for (const StageKernel& kernel : kernels()) {
    for (int32_t stages = 1; stages <= kMaxStages; ++stages) {
      for (int32_t frames : {1, 2, 3, 4, 5, 7, 16, 17, 255, 383, 512}) {
        BiquadCascade cascade;
        fillStages(cascade, stages, noise);
        std::vector<double> input(2 * frames);
        for (double& x : input) x = noise.next(0.8);
        BiquadCascade expected = cascade;
        std::vector<double> wanted = input;
        for (int32_t t = 0; t < frames; ++t) {
          wanted[2 * t] = expected.process(wanted[2 * t], 0, kernel.instructions);
          wanted[2 * t + 1] = expected.process(wanted[2 * t + 1], 1, kernel.instructions);
        }
        std::vector<double> got = input;
        StageChain chain;
        chain.add(cascade, nullptr);
        kernel.run(chain, reinterpret_cast<Frame*>(got.data()), frames);
        EXPECT_EQ(0, std::memcmp(got.data(), wanted.data(), sizeof(double) * got.size()))
            << kernel.name << ", " << stages << " stages, " << frames << " frames";
        EXPECT_TRUE(sameCascade(cascade, expected))
            << kernel.name << ", " << stages << " stages, " << frames << " frames";
      }
    }
  }
}

// Coefficients handed over inside a stretch: from the first frame after its
// start, at the closest spacing allowed, and spread out; each kernel against
// the plain step with the coefficients changed at those frames, the frames
// entering the chain kept at a tap, and the stages left holding the last set.
TEST(StageKernels, HandOverCoefficientsAtTheirFramesBitForBit) {
  Noise noise(97);
  struct Case {
    int32_t frames;
    std::vector<int32_t> handOvers;
  };
  const Case cases[] = {{9, {1}},
                        {17, {1, 1 + kHandOverSpacing}},
                        {40, {5, 5 + kHandOverSpacing, 5 + 2 * kHandOverSpacing, 39}},
                        {512, {16, 32, 48, 100, 300, 511}}};
  for (const StageKernel& kernel : kernels()) {
    for (int32_t stages = 1; stages <= kMaxStages; ++stages) {
      for (const Case& c : cases) {
        const int32_t frames = c.frames;
        const int32_t count = static_cast<int32_t>(c.handOvers.size());
        BiquadCascade cascade;
        fillStages(cascade, stages, noise);
        auto handOvers = std::make_unique<HandOvers>();
        handOvers->count = count;
        // Random sets before the last; the last is the stages' own.
        for (int32_t k = 0; k <= count; ++k) {
          BiquadCascade other;
          fillStages(other, stages, noise);
          if (k == count) other = cascade;
          for (int32_t i = 0; i < stages; ++i) {
            const Biquad& q = other.stage[i];
            handOvers->sets[k][i] = {q.b0, q.b1, q.b2, q.a1, q.a2};
          }
          if (k < count) handOvers->frame[k] = c.handOvers[k];
        }
        std::vector<double> input(2 * frames);
        for (double& x : input) x = noise.next(0.8);

        BiquadCascade expected = cascade;
        std::vector<double> wanted = input;
        for (int32_t t = 0, set = 0; t < frames; ++t) {
          while (set < count && handOvers->frame[set] <= t) ++set;
          for (int32_t i = 0; i < stages; ++i) {
            const StageCoefficients& q = handOvers->sets[set][i];
            expected.stage[i].b0 = q.b0;
            expected.stage[i].b1 = q.b1;
            expected.stage[i].b2 = q.b2;
            expected.stage[i].a1 = q.a1;
            expected.stage[i].a2 = q.a2;
          }
          wanted[2 * t] = expected.process(wanted[2 * t], 0, kernel.instructions);
          wanted[2 * t + 1] = expected.process(wanted[2 * t + 1], 1, kernel.instructions);
        }
        std::vector<double> got = input;
        std::vector<double> tap(2 * frames);
        StageChain chain;
        chain.add(cascade, reinterpret_cast<Frame*>(tap.data()));
        chain.handOvers = handOvers.get();
        kernel.run(chain, reinterpret_cast<Frame*>(got.data()), frames);
        const auto where = ::testing::Message()
                           << kernel.name << ", " << stages << " stages, " << frames << " frames";
        EXPECT_EQ(0, std::memcmp(got.data(), wanted.data(), sizeof(double) * got.size())) << where;
        EXPECT_EQ(0, std::memcmp(tap.data(), input.data(), sizeof(double) * tap.size())) << where;
        EXPECT_TRUE(sameCascade(cascade, expected)) << where;
      }
    }
  }
}

// Whole chains as the engine builds them, of every length the registers of a
// kernel cut differently (groups with idle slots, several groups, the longest
// chain), with a tap at each section's start, in stretches of tiles unskewed
// and skewed: each kernel against the plain step section by section, in the
// output, the taps and the states.
TEST(StageKernels, ChainsAcrossSectionsMatchTheCascadeStepBitForBit) {
  Noise noise(96);
  const std::vector<std::vector<int32_t>> layouts = {
      {1}, {2, 1}, {3, 3, 4, 4, 4, 3}, {6, 6, 6, 3}, {1, 6, 1, 6, 1, 6}, {5, 6, 6, 6, 2}, {6, 6, 6, 6, 6, 6}};
  for (const StageKernel& kernel : kernels()) {
    for (const std::vector<int32_t>& layout : layouts) {
      for (int32_t frames : {1, 6, 40, 223, 385, 512}) {
        const int32_t sections = static_cast<int32_t>(layout.size());
        std::vector<BiquadCascade> cascades(sections);
        for (int32_t s = 0; s < sections; ++s) fillStages(cascades[s], layout[s], noise);
        std::vector<double> input(2 * frames);
        for (double& x : input) x = noise.next(0.8);

        std::vector<BiquadCascade> expected = cascades;
        std::vector<std::vector<double>> wantedTaps(sections);
        std::vector<double> wanted = input;
        for (int32_t s = 0; s < sections; ++s) {
          wantedTaps[s] = wanted;
          for (int32_t t = 0; t < frames; ++t) {
            wanted[2 * t] = expected[s].process(wanted[2 * t], 0, kernel.instructions);
            wanted[2 * t + 1] = expected[s].process(wanted[2 * t + 1], 1, kernel.instructions);
          }
        }
        std::vector<double> got = input;
        std::vector<std::vector<double>> taps(sections, std::vector<double>(2 * frames));
        StageChain chain;
        for (int32_t s = 0; s < sections; ++s) chain.add(cascades[s], reinterpret_cast<Frame*>(taps[s].data()));
        kernel.run(chain, reinterpret_cast<Frame*>(got.data()), frames);
        const auto where = ::testing::Message() << kernel.name << ", " << chain.count << " stages in "
                                                << sections << " sections, " << frames << " frames";
        EXPECT_EQ(0, std::memcmp(got.data(), wanted.data(), sizeof(double) * got.size())) << where;
        for (int32_t s = 0; s < sections; ++s) {
          EXPECT_EQ(taps[s], wantedTaps[s]) << where << ", tap " << s;
          EXPECT_TRUE(sameCascade(cascades[s], expected[s])) << where << ", section " << s;
        }
      }
    }
  }
}

#if defined(__x86_64__)
// The kernels above are held only where the processor runs them: each x86_64
// kernel must be among them, and the widest chosen (AVX2's where 512-bit
// arithmetic lowers the clock), wherever the processor has its instructions,
// and a processor without them says what went untested.
TEST(StageKernels, EachX86KernelRunsWhereTheProcessorHasIt) {
  struct Case {
    const char* name;
    bool processorHasIt;
  };
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  const bool slowsWith512Bits = __builtin_cpu_is("skylake-avx512") || __builtin_cpu_is("cascadelake") ||
                               __builtin_cpu_is("cooperlake") || __builtin_cpu_is("knl") ||
                               __builtin_cpu_is("knm");
  const Case cases[] = {{"avx512", avx2 && __builtin_cpu_supports("avx512f")}, {"avx2", avx2}};
  std::string untested;
  bool chosenFound = false;
  for (const Case& c : cases) {
    if (!c.processorHasIt) {
      untested += std::string(untested.empty() ? "" : ", ") + c.name;
      continue;
    }
    bool listed = false;
    for (const StageKernel& kernel : kernels()) listed = listed || (kernel.name != nullptr && c.name == std::string(kernel.name));
    EXPECT_TRUE(listed) << c.name;
    if (!chosenFound && !(slowsWith512Bits && c.name == std::string("avx512"))) {
      EXPECT_STREQ(c.name, chooseStageKernel().name);
      chosenFound = true;
    }
  }
  if (!untested.empty()) GTEST_SKIP() << "this processor lacks the instructions of: " << untested;
}
#endif

// Processors whose clock drops after 512-bit arithmetic, by CPUID's vendor,
// family and model as the kernel choice reads them.
TEST(StageKernels, WideVectorsOnlyWhereTheClockHolds) {
  struct Case {
    const char* vendor;
    unsigned family, model;
    bool keepsClock;
  };
  const Case cases[] = {
      {"GenuineIntel", 6, 0x55, false},  // Skylake-SP and -X, Cascade Lake, Cooper Lake
      {"GenuineIntel", 6, 0x57, false},  // Knights Landing
      {"GenuineIntel", 6, 0x85, false},  // Knights Mill
      {"GenuineIntel", 6, 0x6a, true},   // Ice Lake-SP
      {"GenuineIntel", 6, 0x7e, true},   // Ice Lake (client)
      {"GenuineIntel", 6, 0x8f, true},   // Sapphire Rapids
      {"AuthenticAMD", 0x19, 0x11, true},  // Zen 4 (EPYC 9004)
      {"AuthenticAMD", 0x1a, 0x02, true},  // Zen 5
      {"AuthenticAMD", 6, 0x55, true},   // the same numbers from another vendor
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.keepsClock, keepsClockWith512BitVectors(c.vendor, c.family, c.model))
        << c.vendor << " family " << c.family << " model " << c.model;
  }
}

// Priming runs the history through the new instance in pieces, with the
// section's kernel for stereo; each stage must end as BiquadCascade::process
// leaves it, channel by channel, and a mono prime must leave the second
// channel's state alone.
TEST(FastPath, PrimingMatchesStageByStageProcessing) {
  Noise noise(98);
  auto section = std::make_unique<FilterSection>();
  for (auto& frame : section->history) {
    frame[0] = noise.next(0.8);
    frame[1] = noise.next(0.8);
  }
  section->historyWrite = 1000;  // the 2048 frames wrap around the end of the ring
  for (const StageKernel& kernel : kernels()) {
    section->kernel = kernel;
    section->instructions = kernel.instructions;
    for (int32_t channels : {1, 2}) {
      for (int32_t stages = 1; stages <= kMaxStages; ++stages) {
        BiquadCascade& cascade = section->active;
        fillStages(cascade, stages, noise);
        BiquadCascade expected = cascade;
        for (int32_t n = section->primeLength; n >= 1; --n) {
          const int32_t i = (section->historyWrite - n) & (kHistoryLength - 1);
          for (int32_t c = 0; c < channels; ++c) expected.process(section->history[i][c], c, kernel.instructions);
        }
        section->prime(channels);
        EXPECT_TRUE(sameCascade(cascade, expected))
            << kernel.name << ", " << channels << " channels, " << stages << " stages";
      }
    }
  }
}

}  // namespace
}  // namespace quillet
