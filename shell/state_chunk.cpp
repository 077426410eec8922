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

// One parameter record as the chunk holds it; the id points into the chunk.
struct ChunkRecord {
  const uint8_t* id = nullptr;
  size_t idLength = 0;
  float plain = 0.0f;
  float normalised = 0.0f;
  bool hasNormalised = false;
};

// Walks the records of a chunk whose header has been checked. Bounds are
// checked as "remaining bytes" rather than "position + length" so that no
// length read from the chunk can wrap a 32-bit size_t.
class ChunkReader {
 public:
  ChunkReader(const uint8_t* data, size_t size)
      : data_(data), size_(size), hasNormalised_(readU32(data + 4) >= 2), count_(readU32(data + 8)) {}

  // False when the chunk ends before the records its count announces.
  bool skipRecords() {
    ChunkRecord record;
    while (read_ < count_) {
      if (!next(record)) return false;
    }
    return true;
  }
  size_t position() const { return position_; }
  void rewind() {
    position_ = kHeaderSize;
    read_ = 0;
  }

  // The next record; false after the last one, or where the chunk ends early.
  bool next(ChunkRecord& record) {
    if (read_ >= count_ || position_ >= size_) return false;
    const size_t p = position_;
    const size_t idLength = data_[p];
    const size_t recordSize = 1 + idLength + (hasNormalised_ ? 8 : 4);
    if (size_ - p < recordSize) return false;
    record.id = data_ + p + 1;
    record.idLength = idLength;
    record.plain = readFloat(record.id + idLength);
    record.hasNormalised = hasNormalised_;
    record.normalised = hasNormalised_ ? readFloat(record.id + idLength + 4) : 0.0f;
    position_ = p + recordSize;
    ++read_;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  bool hasNormalised_;  // format version 2 and later; versions above 2 read like 2
  uint32_t count_;
  uint32_t read_ = 0;
  size_t position_ = kHeaderSize;
};

// Records are matched by id, byte for byte: -1 when no parameter has it.
int parameterOfRecord(const std::vector<Parameter>& parameters, const ChunkRecord& record) {
  for (size_t k = 0; k < parameters.size(); ++k) {
    const std::string& id = parameters[k].id;
    if (id.size() == record.idLength && std::memcmp(id.data(), record.id, record.idLength) == 0) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

// The normalised value a record stands for: its own normalised value when it
// is in range and still gives the record's plain value, otherwise the plain
// value's, clamped by the conversion.
float valueOfRecord(const Parameter& parameter, const ChunkRecord& record) {
  const float plain = record.plain;
  const float normalised = record.normalised;
  const bool normalisedUsable =
      record.hasNormalised && normalised >= 0.0f && normalised <= 1.0f &&
      std::fabs(parameter.toPlain(normalised) - plain) <= (std::fabs(plain) + 1.0f) * 0.0001f;
  return normalisedUsable ? normalised : parameter.toNormalised(plain);
}

}  // namespace

StateChunk Plugin::saveState() { return writeState(nullptr); }

StateChunk Plugin::saveState(const std::vector<float>& normalisedValues) {
  return writeState(normalisedValues.size() == parameters.size() ? normalisedValues.data() : nullptr);
}

StateChunk Plugin::writeState(const float* normalisedValues) {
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
    const float normalised =
        normalisedValues != nullptr ? normalisedValues[i] : parameterValues[i]->load(std::memory_order_relaxed);
    out.byte(static_cast<uint8_t>(idLength));
    out.bytes(parameter.id.data(), idLength);
    out.f32(parameter.toPlain(normalised));
    out.f32(normalised);
  }
  out.u32(static_cast<uint32_t>(extra.size()));
  out.bytes(extra.data(), extra.size());
  return StateChunk{chunkBuffer.data(), chunkBuffer.size()};
}

// A load is all or nothing: the whole chunk is read once before any value
// changes, so a chunk cut short or miscounted leaves every value, and with
// them the sound, exactly as they were. Only then are the records applied.
bool Plugin::loadState(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0) return false;
  ChunkReader reader(data, size);
  if (!reader.skipRecords()) return false;
  const size_t recordsEnd = reader.position();

  reader.rewind();
  ChunkRecord record;
  while (reader.next(record)) {
    const int found = parameterOfRecord(parameters, record);
    if (found < 0) continue;  // a parameter this plug-in does not have
    // A record whose values give no number leaves its parameter as it is
    // (the store refuses a NaN); the rest of the chunk still loads.
    storeNormalised(found, valueOfRecord(parameters[static_cast<size_t>(found)], record));
  }

  uint32_t extraSize = 0;
  const size_t p = recordsEnd;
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
