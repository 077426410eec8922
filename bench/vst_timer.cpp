// Times processReplacing of any VST 2 plug-in on stereo noise, in its own
// process, so that bench.sh can interleave plug-ins run against run.
//
//   vst_timer PLUGIN.so [--list] [--program N] [--set NAME=VALUE]... [--rate HZ]
//             [--block FRAMES] [--warmup BLOCKS] [--blocks BLOCKS] [--repeat N]
//             [--silent] [--render]
//
// NAME is a parameter name as the plug-in reports it, or #INDEX; VALUE is the
// normalised value 0..1. The result line is
//   ns_per_frame MEDIAN min MIN
// over the repeats, each the wall time of BLOCKS blocks divided by their frames.
// --render only renders the blocks, untimed, inside renderBlocks(): the function
// that callgrind --toggle-collect=renderBlocks* counts, between the markers
// that the qemu counter (bench/qemu_insn_count.c) counts.
// --list prints every parameter with its value and display text after the
// settings are applied, and exits.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/count_markers.h"
#include "bench/stereo_signal.h"
#include "bench/vst_plugin.h"

namespace {

struct Options {
  std::string path;
  bool list = false;
  int32_t program = -1;
  std::vector<std::pair<std::string, float>> settings;
  double rate = 44100.0;
  int32_t block = 512;
  int32_t warmup = 200;
  int32_t blocks = 2000;
  int32_t repeat = 5;
  bool silent = false;
  bool render = false;
};

[[noreturn]] void usage(const char* message) {
  std::fprintf(stderr, "vst_timer: %s\n", message);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) usage(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--list") {
      o.list = true;
    } else if (a == "--program") {
      o.program = std::atoi(next());
    } else if (a == "--set") {
      const std::string s = next();
      const size_t eq = s.rfind('=');
      if (eq == std::string::npos) usage("--set needs NAME=VALUE");
      o.settings.emplace_back(s.substr(0, eq), std::strtof(s.c_str() + eq + 1, nullptr));
    } else if (a == "--rate") {
      o.rate = std::atof(next());
    } else if (a == "--block") {
      o.block = std::atoi(next());
    } else if (a == "--warmup") {
      o.warmup = std::atoi(next());
    } else if (a == "--blocks") {
      o.blocks = std::atoi(next());
    } else if (a == "--repeat") {
      o.repeat = std::atoi(next());
    } else if (a == "--silent") {
      o.silent = true;
    } else if (a == "--render") {
      o.render = true;
    } else if (!a.empty() && a[0] == '-') {
      usage(("unknown option " + a).c_str());
    } else {
      o.path = a;
    }
  }
  if (o.path.empty()) usage("no plug-in given");
  if (o.block < 1 || o.blocks < 1 || o.repeat < 1) usage("counts must be positive");
  return o;
}

__attribute__((noinline)) void renderBlocks(bench::VstPlugin& plugin, bench::StereoSignal& signal,
                                            int32_t frames, int32_t blocks) {
  for (int32_t b = 0; b < blocks; ++b) plugin.process(signal.inputs, signal.outputs, frames);
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  bench::VstPlugin plugin(o.path);
  if (!plugin.ok()) {
    std::fprintf(stderr, "vst_timer: %s\n", plugin.error().c_str());
    return 1;
  }
  plugin.start(o.rate, o.block);
  if (o.program >= 0) plugin.selectProgram(o.program);
  for (const auto& [name, value] : o.settings) {
    const int32_t index = name[0] == '#' ? std::atoi(name.c_str() + 1) : plugin.findParameter(name);
    if (index < 0 || index >= plugin.parameterCount()) {
      std::fprintf(stderr, "vst_timer: no parameter %s\n", name.c_str());
      return 1;
    }
    plugin.setParameter(index, value);
  }
  if (o.list) {
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) {
      std::printf("%4d %-24s %.6f %s %s\n", i, plugin.parameterName(i).c_str(),
                  plugin.getParameter(i), plugin.parameterDisplay(i).c_str(),
                  plugin.parameterLabel(i).c_str());
    }
    return 0;
  }

  bench::StereoSignal signal(o.block, o.silent);
  // Not through renderBlocks, so that callgrind counts only the blocks asked for.
  for (int32_t b = 0; b < o.warmup; ++b) plugin.process(signal.inputs, signal.outputs, o.block);
  if (o.render) {
    count_markers_begin();
    renderBlocks(plugin, signal, o.block, o.blocks);
    count_markers_end();
    std::printf("frames %lld\n", static_cast<long long>(o.blocks) * o.block);
    return 0;
  }
  std::vector<double> perFrame;
  for (int32_t r = 0; r < o.repeat; ++r) {
    const double start = now();
    renderBlocks(plugin, signal, o.block, o.blocks);
    perFrame.push_back((now() - start) / (static_cast<double>(o.blocks) * o.block));
  }
  std::sort(perFrame.begin(), perFrame.end());
  std::printf("ns_per_frame %.3f min %.3f\n", perFrame[perFrame.size() / 2], perFrame.front());
  return 0;
}
