// Cost of the whole plug-in per stereo frame, through VSTPluginMain and
// processReplacing of the built library, at 44100 Hz in blocks of 512 frames of
// stereo noise: settled with every band engaged, while the gains glide, with a
// position crossfade in every block (and, the worst case, a primed switch in
// every block), while Power crossfades, and asleep on silence.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/stereo_signal.h"
#include "bench/vst_plugin.h"
#include "model/parameter_indices.h"

namespace {

using namespace quillet;  // the parameter indices

constexpr double kSampleRate = 44100.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kSnareCrack = 3;  // factory program with every band engaged

// The plug-in built in this tree, or the one QUILLET_BENCH_PLUGIN names (to
// compare two builds).
const char* pluginPath() {
  const char* path = std::getenv("QUILLET_BENCH_PLUGIN");
  return path != nullptr && path[0] != '\0' ? path : QUILLET_PLUGIN_PATH;
}

// Normalised value of choice k of n.
float choice(int32_t k, int32_t n) { return static_cast<float>(k) / static_cast<float>(n - 1); }
// Normalised value of a band gain in dB (-10 to +10).
float bandGain(float db) { return (db + 10.0f) / 20.0f; }

// One block of stereo noise (or silence) through the plug-in.
class StereoNoise {
 public:
  explicit StereoNoise(bool silent = false) : signal_(kBlock, silent) {}
  void render(bench::VstPlugin& plugin) { plugin.process(signal_.inputs, signal_.outputs, kBlock); }

 private:
  bench::StereoSignal signal_;
};

// A started instance on Snare Crack, run long enough to settle (or, on
// silence, to fall asleep).
bool startPlugin(benchmark::State& state, bench::VstPlugin& plugin, StereoNoise& signal) {
  if (!plugin.ok()) {
    state.SkipWithError(plugin.error().c_str());
    return false;
  }
  plugin.start(kSampleRate, kBlock);
  plugin.selectProgram(kSnareCrack);
  for (int32_t i = 0; i < 200; ++i) signal.render(plugin);
  return true;
}

// ns_per_frame: wall time per stereo frame, in nanoseconds.
void reportPerFrame(benchmark::State& state) {
  state.counters["ns_per_frame"] = benchmark::Counter(
      kBlock * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Many short runs, reported by their median and by the fastest: on a machine
// busy with other work the fastest run is the one least disturbed.
void configure(benchmark::internal::Benchmark* b) {
  b->UseRealTime()->MinTime(0.05)->Repetitions(15)->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void SteadyState(benchmark::State& state) {
  bench::VstPlugin plugin(pluginPath());
  StereoNoise signal;
  if (!startPlugin(state, plugin, signal)) return;
  for (auto _ : state) signal.render(plugin);
  reportPerFrame(state);
}
BENCHMARK(SteadyState)->Apply(configure);

// The four band gains follow a slow triangle between -6 and +6 dB, a new value
// every block, so that the glide never comes to rest and every control tick
// interpolates fresh coefficients.
void GainGlide(benchmark::State& state) {
  bench::VstPlugin plugin(pluginPath());
  StereoNoise signal;
  if (!startPlugin(state, plugin, signal)) return;
  int32_t block = 0;
  for (auto _ : state) {
    const int32_t phase = block++ % 128;
    const float db = -6.0f + 12.0f * static_cast<float>(phase < 64 ? phase : 128 - phase) / 64.0f;
    for (int32_t index : {kHfGain, kHmGain, kLmGain, kLfGain}) {
      plugin.setParameter(index, bandGain(index == kLmGain ? -db : db));
    }
    signal.render(plugin);
  }
  reportPerFrame(state);
}
BENCHMARK(GainGlide)->Apply(configure);

// HM's frequency is switched back and forth in every block: a crossfade runs
// in every block. A switch that arrives during a fade waits for its end, so a
// new instance is primed about every 900 frames.
void PositionCrossfade(benchmark::State& state) {
  bench::VstPlugin plugin(pluginPath());
  StereoNoise signal;
  if (!startPlugin(state, plugin, signal)) return;
  int32_t block = 0;
  for (auto _ : state) {
    plugin.setParameter(kHmFreq, choice((block++ % 2) != 0 ? 6 : 4, 11));
    signal.render(plugin);
  }
  reportPerFrame(state);
}
BENCHMARK(PositionCrossfade)->Apply(configure);

// The worst case: every block switches another band's frequency (HF, HM, LM
// and LF in turn), so every block primes a new instance (2048 frames through
// its stages) and two crossfades overlap most of the time.
void SwitchEveryBlock(benchmark::State& state) {
  bench::VstPlugin plugin(pluginPath());
  StereoNoise signal;
  if (!startPlugin(state, plugin, signal)) return;
  struct Band {
    int32_t index, choices, a, b;
  };
  const Band bands[4] = {{kHfFreq, 6, 2, 3}, {kHmFreq, 11, 4, 6}, {kLmFreq, 11, 5, 7},
                         {kLfFreq, 6, 4, 2}};
  int32_t block = 0;
  for (auto _ : state) {
    const Band& band = bands[block % 4];
    const bool second = (block / 4) % 2 != 0;
    plugin.setParameter(band.index, choice(second ? band.b : band.a, band.choices));
    ++block;
    signal.render(plugin);
  }
  reportPerFrame(state);
}
BENCHMARK(SwitchEveryBlock)->Apply(configure);

// Power toggles every block: a 10 ms crossfade between processed and dry signal
// runs in nearly every frame.
void PowerCrossfade(benchmark::State& state) {
  bench::VstPlugin plugin(pluginPath());
  StereoNoise signal;
  if (!startPlugin(state, plugin, signal)) return;
  int32_t block = 0;
  for (auto _ : state) {
    plugin.setParameter(kPower, (block++ % 2) != 0 ? 1.0f : 0.0f);
    signal.render(plugin);
  }
  reportPerFrame(state);
}
BENCHMARK(PowerCrossfade)->Apply(configure);

// Digital silence in, long after the model fell asleep.
void Asleep(benchmark::State& state) {
  bench::VstPlugin plugin(pluginPath());
  StereoNoise signal(true);
  if (!startPlugin(state, plugin, signal)) return;
  for (auto _ : state) signal.render(plugin);
  reportPerFrame(state);
}
BENCHMARK(Asleep)->Apply(configure);

}  // namespace
