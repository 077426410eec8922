// What a host stores and recalls: the programs (named sets of plain values)
// and the state chunk: "MPCP", format version, record count, one record per
// parameter (id, plain value, normalised value), then the model's extra bytes.
// Everything little-endian and unaligned, so it reads the same on every target.
#include <cmath>
#include <cstring>
#include <utility>

#include "shell/plugin.h"

namespace mpc {

void Plugin::addProgram(const char* name, std::vector<float> values) {
  programs.push_back(Program{name != nullptr ? name : "", std::move(values)});
}

void Plugin::selectProgram(int index) {
  if (index < 0 || programs.empty() || index >= static_cast<int>(programs.size())) return;
  currentProgram.store(index, std::memory_order_relaxed);
  const Program& program = programs[static_cast<size_t>(index)];
  for (size_t i = 0; i < parameters.size() && i < program.values.size(); ++i) {
    setParameterPlain(static_cast<int>(i), program.values[i]);
  }
  resetPending.store(true, std::memory_order_release);
}
namespace {

constexpr uint8_t kMagic[4] = {'M', 'P', 'C', 'P'};
constexpr uint32_t kFormatVersion = 2;
constexpr size_t kHeaderSize = 12;

// Writes into a buffer that already has its final size.
class ByteWriter {
 public:
  explicit ByteWriter(uint8_t* at) : at_(at) {}
  void bytes(const void* data, size_t size) {
    if (size > 0) std::memcpy(at_, data, size);
    at_ += size;
  }
  void byte(uint8_t value) { *at_++ = value; }
  void u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<uint8_t>(value >> shift));
  }
  void f32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    u32(bits);
  }

 private:
  uint8_t* at_;
};

size_t idLengthOf(const Parameter& parameter) {
  return parameter.id.size() < 255 ? parameter.id.size() : 255;
}

uint32_t readU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

float readFloat(const uint8_t* at) {
  const uint32_t bits = readU32(at);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

StateChunk Plugin::saveState() {
  std::vector<uint8_t> extra;
  saveExtraState(extra);
  size_t size = kHeaderSize + 4 + extra.size();
  for (const Parameter& parameter : parameters) size += 1 + idLengthOf(parameter) + 8;
  chunkBuffer.resize(size);  // keeps its storage once it has grown

  ByteWriter out(chunkBuffer.data());
  out.bytes(kMagic, sizeof kMagic);
  out.u32(kFormatVersion);
  out.u32(static_cast<uint32_t>(parameters.size()));
  for (size_t i = 0; i < parameters.size(); ++i) {
    const Parameter& parameter = parameters[i];
    const size_t idLength = idLengthOf(parameter);
    const float normalised = parameterValues[i]->load(std::memory_order_relaxed);
    out.byte(static_cast<uint8_t>(idLength));
    out.bytes(parameter.id.data(), idLength);
    out.f32(parameter.toPlain(normalised));
    out.f32(normalised);
  }
  out.u32(static_cast<uint32_t>(extra.size()));
  out.bytes(extra.data(), extra.size());
  return StateChunk{chunkBuffer.data(), chunkBuffer.size()};
}

// Bounds are checked as "remaining bytes" rather than "position + length" so
// that no length read from the chunk can wrap a 32-bit size_t.
bool Plugin::loadState(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0) return false;
  const uint32_t formatVersion = readU32(data + 4);
  const uint32_t recordCount = readU32(data + 8);
  const bool hasNormalised = formatVersion >= 2;

  size_t p = kHeaderSize;
  for (uint32_t record = 0; record < recordCount; ++record) {
    if (p >= size) return false;
    const size_t idLength = data[p];
    const uint8_t* id = data + p + 1;
    if (size - p < 1 + idLength + 4) return false;
    const float plain = readFloat(id + idLength);
    size_t q = p + 1 + idLength + 4;
    float normalised = 0.0f;
    if (hasNormalised) {
      if (size - q < 4) return false;
      normalised = readFloat(data + q);
      q += 4;
    }
    p = q;

    int found = -1;
    for (size_t k = 0; k < parameters.size(); ++k) {
      const std::string& candidate = parameters[k].id;
      if (candidate.size() == idLength && std::memcmp(candidate.data(), id, idLength) == 0) {
        found = static_cast<int>(k);
        break;
      }
    }
    if (found < 0) continue;

    const Parameter& parameter = parameters[static_cast<size_t>(found)];
    float value = 0.0f;
    const bool normalisedUsable =
        hasNormalised && normalised >= 0.0f && normalised <= 1.0f &&
        std::fabs(parameter.toPlain(normalised) - plain) <= (std::fabs(plain) + 1.0f) * 0.0001f;
    if (normalisedUsable) {
      value = normalised;
    } else {
      value = parameter.toNormalised(plain);
    }
    // A record whose values give no number leaves its parameter as it is;
    // the rest of the chunk still loads.
    storeNormalised(found, value);
  }

  uint32_t extraSize = 0;
  if (size - p >= 4) {
    const uint32_t length = readU32(data + p);
    if (length > 0 && size - p - 4 >= length) {
      loadExtraState(data + p + 4, length);
      extraSize = length;
    }
  }
  stateLoaded(extraSize);
  resetPending.store(true, std::memory_order_release);
  return true;
}

}  // namespace mpc
