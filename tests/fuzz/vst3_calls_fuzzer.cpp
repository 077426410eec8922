// A VST 3 host that does whatever its input says, with the plug-in linked in:
// blocks of 0 to 8192 frames carrying parameter changes (any identifier, any
// offset, NaN, infinities and values outside 0..1 among them), values set
// through the controller, texts both ways (arbitrary UTF-16 among them),
// states saved, restored and mutated, processing set up with any rate, block
// size and sample size, activation, bus arrangements and the program list
// asked about with any index. It keeps the rule a host must keep of one call
// at a time. After every step every parameter reads finite and within 0..1;
// after every block with finite input every output sample is finite; a saved
// state restores to the same values bit for bit; a text the plug-in shows
// reads back as a value whose own text reads back as that value.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_host.h"
#include "tests/vst3host/vst3_test_host.h"
#include "vst3/class_identity.h"
#include "vst3/text16.h"

extern "C" vst3::IPluginFactory* GetPluginFactory();

using fuzzhost::ByteReader;
using vst3host::Vst3Instance;

namespace {

constexpr int kMaxSteps = 96;
constexpr int64_t kFrameBudget = 1 << 16;
constexpr int kParameters = Vst3Instance::kNumParameters;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "vst3_calls: %s\n", what);
    std::abort();
  }
}

vst3::ParamID parameterId(ByteReader& in) {
  const uint8_t how = in.byte();
  if (how < 220) return how % kParameters;
  if (how < 240) return mpc::vst3::kProgramChangeId;
  return in.u32();
}

double hostValue(ByteReader& in) {
  static constexpr double kValues[] = {0.0, 1.0, 0.5, 0.2, 0.6, 1.0 / 3.0, -1.0, 2.0, 1e300,
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
  const uint8_t how = in.byte();
  if (how < 120) return kValues[how % (sizeof kValues / sizeof kValues[0])];
  return in.u16() / 65535.0;
}

int32_t frameCount(ByteReader& in) {
  static constexpr int32_t kFrames[] = {512, 1, 16, 17, 64, 511, 513, 4096, 8192, 2, 15, 0};
  const uint8_t how = in.byte();
  if (how < 160) return kFrames[how % (sizeof kFrames / sizeof kFrames[0])];
  return in.u16() % 8193;
}

void checkValues(Vst3Instance& plugin) {
  for (vst3::ParamID id = 0; id < kParameters; ++id) {
    const double value = plugin.get(id);
    check(std::isfinite(value) && value >= 0.0 && value <= 1.0, "a parameter outside 0..1");
  }
  const double program = plugin.get(mpc::vst3::kProgramChangeId);
  check(program >= 0.0 && program <= 1.0, "the program outside 0..1");
}

void processBlock(Vst3Instance& plugin, ByteReader& in, int64_t& budget) {
  int32_t frames = frameCount(in);
  if (frames > budget) frames = 0;
  budget -= frames;
  const int changes = in.byte() % 8;
  for (int c = 0; c < changes; ++c) {
    const vst3::ParamID id = parameterId(in);
    const auto offset = static_cast<int32_t>(static_cast<int16_t>(in.u16()));
    plugin.inputChanges.add(id, offset % 9000, hostValue(in));
  }
  const uint8_t layout = in.byte();
  const bool silent = (layout & 1) != 0;
  const bool inPlace = (layout & 2) != 0;
  std::vector<float> buffers[4];
  for (int c = 0; c < 4; ++c) {
    buffers[c].resize(static_cast<size_t>(frames) + 1);
    for (int32_t i = 0; i < frames; ++i) {
      buffers[c][static_cast<size_t>(i)] = silent ? 0.0f : static_cast<float>(std::sin(i * 0.05 * (c + 1)) * 0.5);
    }
  }
  float* outL = inPlace ? buffers[0].data() : buffers[2].data();
  float* outR = inPlace ? buffers[1].data() : buffers[3].data();
  check(plugin.process(buffers[0].data(), buffers[1].data(), outL, outR, frames) == vst3::kResultOk,
        "a 32-bit block refused");
  for (int32_t i = 0; i < frames; ++i) check(std::isfinite(outL[i]) && std::isfinite(outR[i]), "a sample not finite");
}

// A shown text read back shows a value that reads back as itself (a text
// rounds its value, so the first reading may move the value within the
// rounding; the second may not).
void texts(Vst3Instance& plugin, ByteReader& in) {
  const vst3::ParamID id = parameterId(in);
  const double value = hostValue(in);
  vst3::String128 shown{};
  if (plugin.controller->getParamStringByValue(id, value, shown) != vst3::kResultOk || id >= kParameters) return;
  double once = 0.0;
  double twice = 0.0;
  vst3::String128 again{};
  if (plugin.controller->getParamValueByString(id, shown, once) != vst3::kResultOk) return;
  check(plugin.controller->getParamStringByValue(id, once, again) == vst3::kResultOk &&
            plugin.controller->getParamValueByString(id, again, twice) == vst3::kResultOk,
        "a text read back that shows no value");
  check(twice == once, "a text that reads back otherwise");
}

void typedText(Vst3Instance& plugin, ByteReader& in) {
  vst3::String128 typed{};
  const size_t units = in.byte() % 130;
  for (size_t i = 0; i < units && i < 128; ++i) typed[i] = static_cast<char16_t>(in.u16());
  double parsed = -1.0;
  if (plugin.controller->getParamValueByString(parameterId(in), typed, parsed) == vst3::kResultOk) {
    check(parsed >= 0.0 && parsed <= 1.0, "a typed text read as a value outside 0..1");
  }
}

void stateRoundTrip(Vst3Instance& plugin) {
  std::vector<uint8_t> state;
  check(plugin.save(state) == vst3::kResultOk, "no state saved");
  double before[kParameters];
  for (vst3::ParamID id = 0; id < kParameters; ++id) before[id] = plugin.get(id);
  check(plugin.restore(state) == vst3::kResultOk, "a saved state refused");
  for (vst3::ParamID id = 0; id < kParameters; ++id) {
    const double after = plugin.get(id);
    check(std::memcmp(&before[id], &after, sizeof after) == 0, "a state that restores other values");
  }
}

void mutatedState(Vst3Instance& plugin, ByteReader& in) {
  std::vector<uint8_t> state;
  plugin.save(state);
  const uint8_t how = in.byte() % 4;
  if (how == 0) {
    state = in.bytes(in.byte());
  } else if (how == 1 && !state.empty()) {
    state.resize(in.u16() % state.size());
  } else if (!state.empty()) {
    for (int k = in.byte() % 8; k >= 0; --k) state[in.u16() % state.size()] ^= static_cast<uint8_t>(1 + in.byte() % 255);
  }
  plugin.restore(state);
}

void setup(Vst3Instance& plugin, ByteReader& in) {
  static constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 0.0, -48000.0, 1e12, 8000.0,
                                      std::numeric_limits<double>::quiet_NaN()};
  static constexpr int32_t kBlocks[] = {512, 1, 0, -1, 4096, 8192, 100000, 33};
  vst3::ProcessSetup setup{vst3::kRealtime, in.byte() % 5 == 0 ? vst3::kSample64 : vst3::kSample32,
                           kBlocks[in.byte() % 8], kRates[in.byte() % 8]};
  plugin.processor->setupProcessing(setup);
}

void questions(Vst3Instance& plugin, ByteReader& in) {
  const auto index = static_cast<int32_t>(static_cast<int8_t>(in.byte()));
  vst3::ParameterInfo info{};
  if (plugin.controller->getParameterInfo(index, info) == vst3::kResultOk) {
    check(info.stepCount >= 0 && info.defaultNormalizedValue >= 0.0 && info.defaultNormalizedValue <= 1.0,
          "parameter info out of range");
  }
  vst3::BusInfo bus{};
  plugin.component->getBusInfo(in.byte() % 3, in.byte() % 3, index, bus);
  vst3::ProgramListInfo list{};
  plugin.units->getProgramListInfo(index, list);
  vst3::String128 name{};
  plugin.units->getProgramName(in.byte() % 3, index, name);
  vst3::SpeakerArrangement arrangements[2] = {in.byte() % 2 == 0 ? vst3::kSpeakerStereo : in.u32(), vst3::kSpeakerStereo};
  plugin.processor->setBusArrangements(arrangements, in.byte() % 3, arrangements + 1, in.byte() % 3);
  plugin.controller->normalizedParamToPlain(parameterId(in), hostValue(in));
  plugin.controller->plainParamToNormalized(parameterId(in), hostValue(in) * 20.0 - 10.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  Vst3Instance plugin(GetPluginFactory());
  check(plugin.isOpen(), "no instance");
  int64_t budget = kFrameBudget;
  for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
    switch (in.byte() % 11) {
      case 0:
      case 1:
        processBlock(plugin, in, budget);
        break;
      case 2:
        plugin.set(parameterId(in), hostValue(in));
        break;
      case 3:
        texts(plugin, in);
        break;
      case 4:
        typedText(plugin, in);
        break;
      case 5:
        stateRoundTrip(plugin);
        break;
      case 6:
        mutatedState(plugin, in);
        break;
      case 7:
        setup(plugin, in);
        break;
      case 8:
        plugin.component->setActive(in.byte() % 2);
        break;
      case 9:
        plugin.processor->setProcessing(in.byte() % 2);
        break;
      default:
        questions(plugin, in);
        break;
    }
    checkValues(plugin);
  }
  return 0;
}
