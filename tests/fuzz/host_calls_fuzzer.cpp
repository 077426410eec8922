// A host that does whatever its input says: parameter values (NaN, infinities
// and out-of-range values among them), programs, texts, capability queries,
// sample-rate and block-size changes, suspend and resume, MIDI event lists,
// state chunks and mutated chunks, and audio blocks of 0 to 8192 frames in
// separate or shared buffers, with a channel or a table missing now and then. It keeps the rules a host must keep (one call at
// a time here, so nothing runs during a block). After every step every value
// cell is finite and within 0..1; after every block with finite input every
// output sample is finite; every chunk round trip gives the cells bit for bit.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_host.h"

using fuzzhost::AudioBlock;
using fuzzhost::ByteReader;
using fuzzhost::Instance;

namespace {

constexpr int kMaxSteps = 96;
// Frames rendered per input, so that one input stays quick.
constexpr int64_t kFrameBudget = 1 << 16;

float sampleRate(ByteReader& in) {
  static constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 0.0f, -44100.0f,
                                     44100.4f, 44100.5f, 47999.6f, 1000.0f, 1e9f, 8000.0f,
                                     std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
  const uint8_t how = in.byte();
  if (how < 200) return kRates[how % (sizeof kRates / sizeof kRates[0])];
  return in.floatBits();
}

intptr_t blockSize(ByteReader& in) {
  static constexpr intptr_t kSizes[] = {512, 64, 1, 0, -1, 128, 4096, 8192, 16384, 100000, 1 << 30,
                                        std::numeric_limits<int32_t>::min(), 33};
  const uint8_t how = in.byte();
  if (how < 200) return kSizes[how % (sizeof kSizes / sizeof kSizes[0])];
  return static_cast<int32_t>(in.u32());
}

int32_t frameCount(ByteReader& in) {
  static constexpr int32_t kFrames[] = {512, 1, 16, 17, 64, 511, 513, 4096, 8192, 2, 15, 0, -1};
  const uint8_t how = in.byte();
  if (how < 160) return kFrames[how % (sizeof kFrames / sizeof kFrames[0])];
  return 1 + in.u16() % 8192;
}

// A MIDI event list as hosts build them: MIDI and other events, null entries,
// any offset. The list holds as many pointers as it claims.
void sendEvents(Instance& plugin, ByteReader& in) {
  const int count = in.byte() % 4 == 0 ? 1100 + in.byte() : in.byte() % 40;
  std::vector<VstMidiEvent> events(static_cast<size_t>(count));
  const size_t listBytes = sizeof(VstEvents) + sizeof(VstEvent*) * static_cast<size_t>(count);
  auto* list = static_cast<VstEvents*>(std::calloc(1, listBytes));
  list->numEvents = count;
  for (int i = 0; i < count; ++i) {
    VstMidiEvent& event = events[static_cast<size_t>(i)];
    const uint8_t how = in.byte();
    event.type = how < 200 ? kVstMidiType : how < 230 ? kVstSysExType : static_cast<int32_t>(how);
    event.byteSize = sizeof event;
    event.deltaFrames = how % 3 == 0 ? static_cast<int32_t>(in.u32()) : in.u16() % 1024;
    for (int b = 0; b < 3; ++b) event.midiData[b] = static_cast<char>(in.byte());
    eventList(list)[i] = how == 255 ? nullptr : reinterpret_cast<VstEvent*>(&event);
  }
  FUZZ_CHECK(plugin.dispatch(effProcessEvents, 0, 0, list) == 1, "effProcessEvents answered other than 1");
  std::free(list);
}

// One audio block with the buffer arrangement the input asks for.
void render(Instance& plugin, ByteReader& in, int64_t& budget) {
  int32_t frames = frameCount(in);
  if (frames > budget) frames = static_cast<int32_t>(budget > 0 ? budget : 0);
  const uint8_t layout = in.byte();
  const uint8_t outputLayout = in.byte();
  AudioBlock block(frames);
  fuzzhost::fillSignal(in, block);
  if ((layout & 3) == 1) {  // in place, as many hosts do
    block.outputs[0] = block.inputs[0];
    block.outputs[1] = block.inputs[1];
  } else if ((layout & 3) == 2) {  // one input buffer feeding both channels
    block.inputs[1] = block.inputs[0];
  }
  float** inputs = (layout & 0x1c) == 0x1c ? nullptr : block.inputs;
  if ((layout & 0xe0) == 0xe0) block.inputs[1] = nullptr;
  // Now and then a missing output channel, or no output table at all.
  if (outputLayout >= 250) block.outputs[outputLayout & 1] = nullptr;
  float** outputs = outputLayout == 255 ? nullptr : block.outputs;
  const bool finite = inputs == nullptr || block.inputFinite();
  plugin.effect()->processReplacing(plugin.effect(), inputs, outputs, frames);
  budget -= frames > 0 ? frames : 0;
  plugin.checkCells("processReplacing");
  if (finite && outputs != nullptr) block.checkOutputsFinite("processReplacing");
}

// The current chunk with a few bytes changed, handed back.
void loadMutatedChunk(Instance& plugin, ByteReader& in) {
  std::vector<uint8_t> bytes = plugin.chunk();
  const int changes = 1 + in.byte() % 4;
  for (int i = 0; i < changes; ++i) {
    const size_t at = in.u16() % bytes.size();
    bytes[at] = in.byte();
  }
  const intptr_t length = in.byte() < 32 ? static_cast<intptr_t>(in.u16() % (bytes.size() + 1))
                                         : static_cast<intptr_t>(bytes.size());
  plugin.loadChunk(bytes, length);
}

// Any opcode with a large zeroed buffer as its pointer, except effClose,
// which ends the instance, and the two whose pointer must be a real record.
void anyOpcode(Instance& plugin, ByteReader& in) {
  const int32_t opcode = in.byte() % 82;
  if (opcode == effClose || opcode == effProcessEvents) return;
  const auto index = static_cast<int32_t>(static_cast<int8_t>(in.byte()));
  intptr_t value = static_cast<int32_t>(in.u32());
  const float opt = in.floatBits();
  auto buffer = std::make_unique<uint8_t[]>(1024);
  std::memset(buffer.get(), 0, 1024);
  if (opcode == effSetChunk) value = value < 0 ? value : value % 1025;
  if (opcode == effSetSampleRate || opcode == effSetBlockSize) return;  // covered on their own
  plugin.dispatch(opcode, index, value, in.byte() < 16 ? nullptr : buffer.get(), opt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  Instance plugin;
  std::unique_ptr<Instance> mirror;  // for chunk round trips, made when first needed
  int64_t budget = kFrameBudget;

  for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
    const uint8_t op = in.byte();
    switch (op % 16) {
      case 0:
      case 1:
      case 2: {
        const auto index = static_cast<int32_t>(in.byte() % 24) - 1;
        plugin.effect()->setParameter(plugin.effect(), index, fuzzhost::hostParameterValue(in));
        break;
      }
      case 3: {
        const auto index = static_cast<int32_t>(in.byte() % 24) - 1;
        const float value = plugin.effect()->getParameter(plugin.effect(), index);
        FUZZ_CHECK(index >= 0 && index < plugin.numParams() ? std::isfinite(value) : value == 0.0f,
                   "getParameter(%d) answered %g", index, static_cast<double>(value));
        break;
      }
      case 4:
        plugin.dispatch(effSetProgram, 0, static_cast<int8_t>(in.byte()));
        break;
      case 5:
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate(in));
        break;
      case 6:
        plugin.dispatch(effSetBlockSize, 0, blockSize(in));
        break;
      case 7:
        plugin.dispatch(effMainsChanged, 0, in.byte() & 1);
        break;
      case 8:
        sendEvents(plugin, in);
        break;
      case 9:
      case 10:
      case 11:
        render(plugin, in, budget);
        break;
      case 12:
        if (!mirror) mirror = std::make_unique<Instance>();
        plugin.checkChunkRoundTrip(*mirror);
        break;
      case 13:
        loadMutatedChunk(plugin, in);
        break;
      case 14:
        plugin.checkDisplayTexts();
        break;
      default:
        anyOpcode(plugin, in);
        break;
    }
    plugin.checkCells("a host call");
  }
  return 0;
}
