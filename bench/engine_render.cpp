// Renders blocks through the filter engine alone, untimed, for callgrind:
// instructions per stereo frame are deterministic where wall time is not.
//
//   engine_render steady|glide|crossfade|switch [BLOCKS] [--time] [--reference]
//                 [--kernel NAME]
//
// callgrind --toggle-collect=renderBlocks* counts only the rendering, and so
// does the qemu counter (bench/qemu_insn_count.c) between its markers; the
// program prints the frames it rendered. The settings are those of
// the plug-in benchmarks: every band engaged (steady), the four gains gliding
// (glide), HM's frequency switched back and forth in every block (crossfade),
// one band's frequency switched in every block, the bands in turn (switch).
// --time renders BLOCKS blocks 200 times over and prints the fastest pass in
// ns per stereo frame: on a busy machine the fastest pass is the one least
// disturbed by others, a quick figure for comparing two builds.
// --reference runs the reference kernel and the baseline twins of the other
// loops, as on a processor without the instruction sets: the cost of the exact
// fallback. --kernel NAME runs that one of the kernels this processor runs
// (with its twins), for kernels the processor would not choose itself, such
// as armhf's for 16 double registers on a unit that has 32.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/count_markers.h"
#include "bench/snare_crack_settings.h"
#include "bench/stereo_signal.h"
#include "engine/filter_engine.h"
#include "engine/stage_kernel.h"

namespace {

using quillet::EngineSettings;
using bench::StereoSignal;
using quillet::FilterEngine;

constexpr int32_t kBlock = 512;

EngineSettings snareCrack() { return quillet::snareCrackSettings(); }

// The settings of block b in a scenario.
EngineSettings settingsFor(const char* scenario, int64_t b) {
  EngineSettings s = snareCrack();
  if (std::strcmp(scenario, "glide") == 0) {
    const int64_t phase = b % 128;
    const double x = 0.2 + 0.6 * static_cast<double>(phase < 64 ? phase : 128 - phase) / 64.0;
    s.hfGain = s.hmGain = s.lfGain = x;
    s.lmGain = 1.0 - x;
  } else if (std::strcmp(scenario, "crossfade") == 0) {
    s.hmFrequency = b % 2 != 0 ? 7 : 5;
  } else if (std::strcmp(scenario, "switch") == 0) {
    // Band b % 4 is switched in this block; the others keep their last choice.
    auto pick = [&](int64_t band, int32_t a, int32_t c) {
      const int64_t switches = b / 4 + (b % 4 >= band ? 1 : 0);
      return switches % 2 != 0 ? c : a;
    };
    s.hfFrequency = pick(0, 3, 4);
    s.hmFrequency = pick(1, 5, 7);
    s.lmFrequency = pick(2, 6, 8);
    s.lfFrequency = pick(3, 5, 3);
  }
  return s;
}

__attribute__((noinline)) void renderBlocks(FilterEngine& engine, const char* scenario,
                                            const StereoSignal& noise, int64_t first,
                                            int64_t count) {
  std::vector<float> left(kBlock), right(kBlock);
  float* channels[2] = {left.data(), right.data()};
  for (int64_t b = first; b < first + count; ++b) {
    engine.applySettings(settingsFor(scenario, b));
    std::memcpy(left.data(), noise.inputs[0], sizeof(float) * kBlock);
    std::memcpy(right.data(), noise.inputs[1], sizeof(float) * kBlock);
    engine.processBlock(channels, 2, kBlock);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* scenario = argc > 1 ? argv[1] : "steady";
  const int64_t blocks = argc > 2 ? std::atoll(argv[2]) : 200;
  if (std::strcmp(scenario, "steady") != 0 && std::strcmp(scenario, "glide") != 0 &&
      std::strcmp(scenario, "crossfade") != 0 && std::strcmp(scenario, "switch") != 0) {
    std::fprintf(stderr, "engine_render: unknown scenario %s\n", scenario);
    return 2;
  }
  bool timed = false;
  bool reference = false;
  const char* kernelName = nullptr;
  for (int i = 3; i < argc; ++i) {
    timed = timed || std::strcmp(argv[i], "--time") == 0;
    reference = reference || std::strcmp(argv[i], "--reference") == 0;
    if (std::strcmp(argv[i], "--kernel") == 0 && i + 1 < argc) kernelName = argv[++i];
  }
  auto engine = std::make_unique<FilterEngine>();
  if (reference) engine->useKernel(quillet::referenceStageKernel());
  if (kernelName != nullptr) {
    quillet::StageKernel kernels[8];
    const int32_t count = quillet::stageKernelsForThisProcessor(kernels, 8);
    const quillet::StageKernel* chosen = nullptr;
    for (int32_t k = 0; k < count; ++k) {
      if (std::strcmp(kernels[k].name, kernelName) == 0) chosen = &kernels[k];
    }
    if (chosen == nullptr) {
      std::fprintf(stderr, "engine_render: this processor runs no kernel %s\n", kernelName);
      return 2;
    }
    engine->useKernel(*chosen);
  }
  engine->applySettings(settingsFor(scenario, 0));
  engine->setSampleRate(16, 44100.0);
  const StereoSignal noise(kBlock, false);
  // Settle first: the gains reach their targets, the first fades end.
  for (int64_t b = 0; b < 40; ++b) {
    std::vector<float> l(noise.inputs[0], noise.inputs[0] + kBlock);
    std::vector<float> r(noise.inputs[1], noise.inputs[1] + kBlock);
    float* channels[2] = {l.data(), r.data()};
    engine->applySettings(settingsFor(scenario, std::strcmp(scenario, "steady") == 0 ? 0 : b));
    engine->processBlock(channels, 2, kBlock);
  }
  if (timed) {
    double best = 1e30;
    int64_t next = 40;
    for (int pass = 0; pass < 200; ++pass) {
      timespec start, stop;
      clock_gettime(CLOCK_MONOTONIC, &start);
      renderBlocks(*engine, scenario, noise, next, blocks);
      clock_gettime(CLOCK_MONOTONIC, &stop);
      next += blocks;
      const double ns = (stop.tv_sec - start.tv_sec) * 1e9 + (stop.tv_nsec - start.tv_nsec);
      best = std::min(best, ns / static_cast<double>(blocks * kBlock));
    }
    std::printf("%s %.2f ns per frame (fastest of 200 passes)\n", scenario, best);
    return 0;
  }
  count_markers_begin();
  renderBlocks(*engine, scenario, noise, 40, blocks);
  count_markers_end();
  std::printf("frames %lld\n", static_cast<long long>(blocks * kBlock));
  return 0;
}
