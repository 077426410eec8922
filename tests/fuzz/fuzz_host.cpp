/*
 * Turns fuzz bytes into host behaviour and aborts the process at the first broken rule. A
 * ByteReader is consumed front to back, so the order of reads in hostParameterValue and fillSignal
 * gives a stored input its meaning. An Instance opens the plug-in on construction, answers its
 * callbacks, and compares parameter cells, chunks and texts on request. An AudioBlock is filled
 * first, then processed by the caller, then checked for finite output.
 */
#include "tests/fuzz/fuzz_host.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fuzzhost {

void fail(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("invariant broken: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
  std::abort();
}

// The position stops at the end instead of running past it, which keeps the subtraction in
// remaining() from wrapping.
uint8_t ByteReader::byte() { return empty() ? 0 : data_[position_++]; }

uint16_t ByteReader::u16() {
  // Low byte first, in a statement of its own because the operands of | have no fixed order: 0x34
  // then 0x12 gives 0x1234.
  const uint16_t low = byte();
  return static_cast<uint16_t>(low | byte() << 8);
}

uint32_t ByteReader::u32() {
  uint32_t value = 0;
  // The cast comes before the shift, since a byte promoted to int could overflow into the sign bit
  // at shift 24.
  for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(byte()) << shift;
  return value;
}

float ByteReader::floatBits() {
  const uint32_t bits = u32();
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::vector<uint8_t> ByteReader::bytes(size_t n) {
  const size_t count = n < remaining() ? n : remaining();
  std::vector<uint8_t> out(data_ + position_, data_ + position_ + count);
  position_ += count;
  return out;
}

std::vector<uint8_t> ByteReader::rest() { return bytes(remaining()); }

float hostParameterValue(ByteReader& in) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  static constexpr float kEdges[] = {
      0.0f, 1.0f, 0.5f, -0.0f, 0.49995f, 0.4999f, 0.2f, 0.8f, -1.0f, 2.0f, 1.0000001f,
      -1e-45f, 1e-45f, 1e-40f, 0.99999994f, std::numeric_limits<float>::max(), kInfinity, -kInfinity,
      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
  constexpr unsigned kEdgeCount = sizeof kEdges / sizeof kEdges[0];
  const uint8_t how = in.byte();
  // Half of all first bytes pick an edge value: 127 % 20 is 7, which gives 0.8.
  if (how < 128) return kEdges[how % kEdgeCount];
  // Dividing by 65535, not 65536, lets the top value reach exactly 1.
  if (how < 224) return static_cast<float>(in.u16()) / 65535.0f;  // anywhere in range
  return in.floatBits();
}

uint32_t bitsOf(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

Instance::Instance() {
  // Opened in the constructor's body, where virtual calls already reach Instance::answer and the
  // members it uses are initialised.
  FUZZ_CHECK(open(&VSTPluginMain) != nullptr, "VSTPluginMain refused a host that answers 2400");
}

intptr_t Instance::answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
  // With no effect there is no numParams to check an index against, so this case must come before
  // the switch.
  if (effect == nullptr) return opcode == audioMasterVersion ? 2400 : 0;
  switch (opcode) {
    case audioMasterAutomate:
      FUZZ_CHECK(index >= 0 && index < effect->numParams, "automation of parameter %d", index);
      FUZZ_CHECK(std::isfinite(opt) && opt >= 0.0f && opt <= 1.0f,
                 "automation of parameter %d with value %g", index, static_cast<double>(opt));
      ++automations;
      return 0;
    case audioMasterGetTime:
      timeInfo_.sampleRate = 44100.0;
      timeInfo_.tempo = 120.0;
      timeInfo_.timeSigNumerator = 4;
      timeInfo_.timeSigDenominator = 4;
      timeInfo_.flags = kVstTempoValid | kVstTimeSigValid;
      // The pointer refers to a member, so it lasts as long as this Instance and its contents are
      // rewritten on the next request.
      return reinterpret_cast<intptr_t>(&timeInfo_);
    case audioMasterVersion:
      return 2400;
    default:
      return 0;
  }
}

std::vector<float> Instance::cells() const {
  std::vector<float> values(static_cast<size_t>(numParams()));
  for (int32_t i = 0; i < numParams(); ++i) values[static_cast<size_t>(i)] = getParameter(i);
  return values;
}

void Instance::checkCells(const char* after) const {
  for (int32_t i = 0; i < numParams(); ++i) {
    const float v = getParameter(i);
    // A cell of -0.0 passes, because it compares equal to 0.
    FUZZ_CHECK(std::isfinite(v) && v >= 0.0f && v <= 1.0f, "after %s parameter %d holds %g", after, i,
               static_cast<double>(v));
  }
}

std::vector<uint8_t> Instance::chunk() const {
  std::vector<uint8_t> bytes = getChunk();
  // loadMutatedChunk takes a remainder by this size, so an empty result must not get through.
  FUZZ_CHECK(!bytes.empty(), "effGetChunk gave no bytes");
  return bytes;
}

intptr_t Instance::loadChunk(const std::vector<uint8_t>& bytes, intptr_t length) {
  // A heap block of exactly the handed-over length (one byte when empty, so
  // that the pointer is still a real one).
  const size_t held = length > 0 ? static_cast<size_t>(length) : 1;
  auto* copy = static_cast<uint8_t*>(std::malloc(held));
  std::memset(copy, 0, held);
  // With 10 bytes and a length of 5, only 5 are copied; a length beyond the bytes leaves zeros at
  // the end. The plug-in still receives the original length, even when it is zero or negative.
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size() < held ? bytes.size() : held);
  const intptr_t accepted = dispatch(effSetChunk, 0, length, copy);
  std::free(copy);
  return accepted;
}

void Instance::checkChunkRoundTrip(Instance& other) {
  // Cells and chunk are taken before either load, as both loads replace state. Comparing bits
  // rather than values also catches 0.0 turning into -0.0.
  const std::vector<float> before = cells();
  const std::vector<uint8_t> saved = chunk();
  FUZZ_CHECK(other.loadChunk(saved, static_cast<intptr_t>(saved.size())) == 1,
             "a saved chunk of %zu bytes was refused", saved.size());
  FUZZ_CHECK(loadChunk(saved, static_cast<intptr_t>(saved.size())) == 1,
             "a saved chunk was refused by the instance that saved it");
  const std::vector<float> mine = cells();
  const std::vector<float> theirs = other.cells();
  for (size_t i = 0; i < before.size(); ++i) {
    FUZZ_CHECK(bitsOf(mine[i]) == bitsOf(before[i]) && bitsOf(theirs[i]) == bitsOf(before[i]),
               "chunk round trip changed parameter %zu: %a became %a here and %a in another instance",
               i, static_cast<double>(before[i]), static_cast<double>(mine[i]),
               static_cast<double>(theirs[i]));
  }
  FUZZ_CHECK(chunk() == saved, "saving the loaded state gave other bytes");
}

void Instance::checkDisplayTexts() {
  constexpr size_t kHostBuffer = 32;  // what effGetParamDisplay may fill, its NUL included
  for (int32_t i = 0; i < numParams(); ++i) {
    for (const int32_t opcode : {effGetParamDisplay, effGetParamLabel, effGetParamName}) {
      auto* text = static_cast<char*>(std::malloc(kHostBuffer));
      // A non-zero fill means a NUL found later was written by the plug-in; a call that writes
      // nothing fails the check.
      std::memset(text, 0x7f, kHostBuffer);
      dispatch(opcode, i, 0, text);
      FUZZ_CHECK(std::memchr(text, '\0', kHostBuffer) != nullptr, "text %d of parameter %d has no end",
                 opcode, i);
      std::free(text);
    }
  }
}

// The buffers get at least one sample while `frames` keeps the requested count, so for 0 or -1 the
// loops over frames do nothing.
AudioBlock::AudioBlock(int32_t frameCount)
    : vsthost::StereoBuffers(frameCount > 0 ? frameCount : 1), frames(frameCount) {}

bool AudioBlock::inputFinite() const {
  // Goes over `input` rather than the `inputs` pointers, which a caller may have set to null or to
  // one shared channel. For in-place blocks, ask before processing overwrites the samples.
  for (const std::vector<float>& channel : input) {
    for (const float x : channel) {
      if (!std::isfinite(x)) return false;
    }
  }
  return true;
}

void AudioBlock::checkOutputsFinite(const char* after) const {
  for (int c = 0; c < 2; ++c) {
    if (outputs[c] == nullptr) continue;
    for (int32_t i = 0; i < frames; ++i) {
      FUZZ_CHECK(std::isfinite(outputs[c][i]), "after %s output %d frame %d of %d is %g", after, c, i,
                 frames, static_cast<double>(outputs[c][i]));
    }
  }
}

void fillSignal(ByteReader& in, AudioBlock& block) {
  // Amplitudes from below the subnormal range up to far beyond full scale;
  // the largest still leaves the EQ's boosts well inside float range.
  static constexpr float kAmplitudes[] = {1.0f, 0.5f, 1e-3f, 1e-30f, 1e-40f, 1000.0f, 1e6f, 0.178f};
  // These settings take eight bytes whatever the kind, so changing the kind byte does not shift
  // the meaning of later input.
  const uint8_t kind = in.byte();
  const float amplitude = kAmplitudes[in.byte() % (sizeof kAmplitudes / sizeof kAmplitudes[0])];
  const float step = 0.001f + static_cast<float>(in.byte()) * 0.012f;  // sine phase step per frame
  uint32_t noise = in.u32() | 1u;
  // The remainder is taken before the product, giving periods from 1 to 2017 in steps of 32: byte
  // 70 gives 1 + 6 * 32 = 193. It is never 0, so the remainder in the impulse case is defined.
  const int32_t impulsePeriod = 1 + in.byte() % 64 * 32;
  for (int32_t i = 0; i < block.frames; ++i) {
    float left = 0.0f;
    float right = 0.0f;
    switch (kind % 6) {
      case 0:  // digital silence
        break;
      case 1:  // negative zeros, silence all the same
        left = right = -0.0f;
        break;
      case 2:
        left = amplitude * std::sin(step * static_cast<float>(i));
        right = amplitude * std::cos(step * 0.7f * static_cast<float>(i));
        break;
      case 3:
        noise = noise * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly; dividing by 2^23 and subtracting
        // 1 maps them to [-1, 1) before scaling.
        left = amplitude * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
        noise = noise * 1664525u + 1013904223u;
        right = amplitude * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
        break;
      case 4:  // an impulse every so often
        left = right = i % impulsePeriod == 0 ? amplitude : 0.0f;
        break;
      default:  // subnormals
        left = 1e-42f;
        right = -1e-39f;
        break;
    }
    block.input[0][static_cast<size_t>(i)] = left;
    block.input[1][static_cast<size_t>(i)] = right;
  }
  // Sometimes a few non-finite samples at chosen places.
  const uint8_t specials = in.byte();
  // One byte value in eight qualifies, and an exhausted reader gives 0, which does not. The frame
  // test also prevents a remainder by zero below.
  if (specials >= 224 && block.frames > 0) {
    static constexpr float kNonFinite[] = {std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity()};
    // The low three bits give one to eight samples: 224 gives 1, 255 gives 8. Places may repeat,
    // in which case the later value stays.
    for (int n = 0; n < (specials & 7) + 1; ++n) {
      const size_t at = in.u16() % static_cast<size_t>(block.frames);
      block.input[in.byte() & 1][at] = kNonFinite[in.byte() % 3];
    }
  }
}

}  // namespace fuzzhost
