// Cost of the filter engine per stereo frame: settled, while gains glide, and
// across a primed position crossfade; and of each stage kernel this processor
// runs, alone, on the settled chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bench/snare_crack_settings.h"
#include "bench/stereo_signal.h"
#include "engine/filter_engine.h"
#include "engine/stage_kernel.h"

namespace quillet {
namespace {

EngineSettings snareCrack() { return snareCrackSettings(); }

// Every block filters a fresh copy of the same noise: filtering one buffer in
// place again and again would feed the engine its own output, which grows
// until it is all infinities.
class StereoBuffer {
 public:
  explicit StereoBuffer(int32_t frames) : signal_(frames, false) {}
  float* const* channels() {
    std::copy(signal_.in.begin(), signal_.in.end(), signal_.out.begin());
    return signal_.outputs;
  }

 private:
  bench::StereoSignal signal_;
};

std::unique_ptr<FilterEngine> settledEngine(const EngineSettings& settings, int32_t frames) {
  auto engine = std::make_unique<FilterEngine>();
  engine->applySettings(settings);
  engine->setSampleRate(16, 44100.0);
  StereoBuffer buffer(frames);
  for (int32_t i = 0; i < 100 && !engine->isSettled(); ++i) {
    engine->processBlock(buffer.channels(), 2, frames);
  }
  return engine;
}

void reportPerFrame(benchmark::State& state, int64_t frames) {
  state.SetItemsProcessed(frames);
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(frames) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SteadyState(benchmark::State& state) {
  const int32_t frames = static_cast<int32_t>(state.range(0));
  auto engine = settledEngine(snareCrack(), frames);
  StereoBuffer buffer(frames);
  for (auto _ : state) {
    engine->processBlock(buffer.channels(), 2, frames);
    benchmark::ClobberMemory();
  }
  if (!engine->isSettled()) state.SkipWithError("engine not settled");
  reportPerFrame(state, state.iterations() * frames);
}
BENCHMARK(SteadyState)->Arg(64)->Arg(512);

// All four gains keep gliding: their targets swap every 4096 frames, so every
// control tick interpolates new coefficients (with the taper's acos on three
// bands). Crossings of flagged boundaries add occasional cell crossfades.
void GainGlide(benchmark::State& state) {
  const int32_t frames = 512;
  EngineSettings low = snareCrack();
  EngineSettings high = low;
  low.hfGain = low.hmGain = low.lmGain = low.lfGain = 0.40;
  high.hfGain = high.hmGain = high.lmGain = high.lfGain = 0.62;
  auto engine = settledEngine(low, frames);
  StereoBuffer buffer(frames);
  int64_t block = 0;
  int64_t fadingBlocks = 0;
  for (auto _ : state) {
    engine->applySettings((block++ / 8) % 2 ? low : high);
    engine->processBlock(buffer.channels(), 2, frames);
    for (const FilterSection& s : engine->sections) fadingBlocks += s.fading ? 1 : 0;
    benchmark::ClobberMemory();
  }
  state.counters["fading_share"] =
      static_cast<double>(fadingBlocks) / static_cast<double>(state.iterations());
  reportPerFrame(state, state.iterations() * frames);
}
BENCHMARK(GainGlide);

// One position switch of HM (four stages) from a settled engine: the block
// that primes the new instance and the whole 882-frame crossfade.
void PositionCrossfade(benchmark::State& state) {
  const int32_t frames = 882 + 16;  // the switch waits for the next control tick
  const EngineSettings before = snareCrack();
  EngineSettings after = before;
  after.hmFrequency = 7;
  auto settled = settledEngine(before, frames);
  auto engine = std::make_unique<FilterEngine>(*settled);
  StereoBuffer buffer(frames);
  for (auto _ : state) {
    state.PauseTiming();
    *engine = *settled;
    engine->applySettings(after);
    state.ResumeTiming();
    engine->processBlock(buffer.channels(), 2, frames);
    benchmark::ClobberMemory();
  }
  if (engine->section(SectionId::HM).fading) state.SkipWithError("fade did not end");
  reportPerFrame(state, state.iterations() * frames);
}
BENCHMARK(PositionCrossfade);

// One kernel on the chain the settled engine runs ("Snare Crack": every
// section's stages in processing order, a tap before each section), 512
// frames a call: what the kernel costs without the engine's other work.
void KernelAlone(benchmark::State& state, StageKernel kernel) {
  const int32_t frames = 512;
  auto engine = settledEngine(snareCrack(), frames);
  static Frame taps[kNumSections][frames];
  StageChain chain;
  for (int32_t i = 0; i < kNumSections; ++i) chain.add(engine->sections[i].active, taps[i]);
  bench::StereoSignal signal(frames, false);
  static Frame input[frames];
  static Frame work[frames];
  for (int32_t f = 0; f < frames; ++f) {
    input[f][0] = signal.in[f];
    input[f][1] = signal.in[frames + f];
  }
  for (auto _ : state) {
    std::memcpy(work, input, sizeof input);
    kernel.run(chain, work, frames);
    benchmark::ClobberMemory();
  }
  state.counters["stages"] = chain.count;
  reportPerFrame(state, state.iterations() * frames);
}

const int kKernelsRegistered = [] {
  StageKernel kernels[16];
  const int32_t count = stageKernelsForThisProcessor(kernels, 16);
  for (int32_t i = 0; i < count; ++i) {
    benchmark::RegisterBenchmark((std::string("KernelAlone/") + kernels[i].name).c_str(), KernelAlone,
                                 kernels[i]);
  }
  return count;
}();

}  // namespace
}  // namespace quillet
