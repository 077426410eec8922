// The host side of the fuzzers: the plug-in linked into the same executable
// (VSTPluginMain called directly, so that coverage reaches its code), a host
// callback that checks what the plug-in reports, a reader that turns fuzz
// bytes into choices, and the invariants every step must keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/vst2.h"
#include "tools/vst_host/vst_host.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback hostCallback);

namespace fuzzhost {

// Ends the run with a message: libFuzzer keeps the input as a crash, the
// replay driver exits non-zero.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define FUZZ_CHECK(condition, ...)          \
  do {                                      \
    if (!(condition)) fuzzhost::fail(__VA_ARGS__); \
  } while (0)

// Reads choices from the fuzz input; past its end every read gives 0, so any
// input decodes to a finite sequence.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return position_ >= size_; }
  size_t remaining() const { return empty() ? 0 : size_ - position_; }
  uint8_t byte();
  uint16_t u16();
  uint32_t u32();
  float floatBits();  // any 32-bit pattern, NaNs and infinities included
  // n bytes (fewer at the end of the input).
  std::vector<uint8_t> bytes(size_t n);
  // The rest of the input.
  std::vector<uint8_t> rest();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// A value a host might hand to setParameter: edge values, non-finite values
// and arbitrary bit patterns.
float hostParameterValue(ByteReader& in);

// One plug-in instance, opened through VSTPluginMain with a checking callback.
class Instance : public vsthost::Host {
 public:
  Instance();
  ~Instance() override { close(); }

  int32_t numParams() const { return effect()->numParams; }

  // Every cell readable through getParameter, in index order.
  std::vector<float> cells() const;
  // Every cell finite and within 0..1.
  void checkCells(const char* after) const;
  // A copy of the current state chunk.
  std::vector<uint8_t> chunk() const;
  // effSetChunk from a heap copy of exactly `length` bytes, so that reading
  // past what the host handed over is caught.
  intptr_t loadChunk(const std::vector<uint8_t>& bytes, intptr_t length);
  // The current chunk, loaded into `other` and into this instance, gives the
  // cells bit for bit, and saving again gives the same bytes.
  void checkChunkRoundTrip(Instance& other);
  // Every parameter's display text ends within the 32 bytes a host provides.
  void checkDisplayTexts();

  // Automation the plug-in reported through the host callback.
  uint64_t automations = 0;

 protected:
  intptr_t answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                  float opt) override;

 private:
  VstTimeInfo timeInfo_{};
};

// The bits of a float, so that -0.0 and NaN payloads compare as stored.
uint32_t bitsOf(float value);

// Stereo buffers for one block, each exactly as long as the block (one
// sample for an empty block, so that every pointer is real), so that writing
// past the block's end is caught.
struct AudioBlock : vsthost::StereoBuffers {
  explicit AudioBlock(int32_t frames);
  int32_t frames;
  // Whether every input sample is finite.
  bool inputFinite() const;
  // Every sample of every non-null output channel finite.
  void checkOutputsFinite(const char* after) const;
};

// Fills the block's inputs with a signal chosen by the reader: silence, sines,
// noise, impulses, subnormals, or a few non-finite samples.
void fillSignal(ByteReader& in, AudioBlock& block);

}  // namespace fuzzhost
