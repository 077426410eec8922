// The state chunk reader with whatever a project file may hold. The first
// byte says how the host hands the bytes over (their length, a shorter one, a
// negative one, no pointer); the rest is the chunk. A refused chunk changes no
// value. After the load the plug-in renders a block, and its state must
// survive a save and load bit for bit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/fuzz_host.h"

using fuzzhost::AudioBlock;
using fuzzhost::ByteReader;
using fuzzhost::Instance;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const uint8_t handOver = in.byte();
  const std::vector<uint8_t> bytes = in.rest();

  Instance plugin;
  plugin.dispatch(effSetSampleRate, 0, 0, nullptr, (handOver & 0x80) != 0 ? 48000.0f : 44100.0f);
  plugin.dispatch(effSetBlockSize, 0, 512);
  plugin.dispatch(effMainsChanged, 0, 1);

  const auto length = static_cast<intptr_t>(bytes.size());
  switch (handOver & 7) {
    case 1:  // the host says less than it has
      plugin.loadChunk(bytes, length / 2);
      break;
    case 2:  // a negative length, as a signed host integer can carry
      plugin.dispatch(effSetChunk, 0, -1 - length, const_cast<uint8_t*>(bytes.data()));
      break;
    case 3:  // no bytes at all
      plugin.dispatch(effSetChunk, 0, length, nullptr);
      break;
    case 4:  // twice: the second load lands on the first one's state
      plugin.loadChunk(bytes, length);
      plugin.loadChunk(bytes, length);
      break;
    default: {
      // A load is all or nothing: a refused chunk leaves every cell as it was.
      const std::vector<float> before = plugin.cells();
      if (plugin.loadChunk(bytes, length) == 0) {
        const std::vector<float> after = plugin.cells();
        for (size_t i = 0; i < before.size(); ++i) {
          FUZZ_CHECK(fuzzhost::bitsOf(after[i]) == fuzzhost::bitsOf(before[i]),
                     "a refused chunk changed parameter %zu", i);
        }
      }
      break;
    }
  }
  plugin.checkCells("effSetChunk");
  plugin.checkDisplayTexts();

  AudioBlock block(512);
  for (int32_t i = 0; i < block.frames; ++i) {
    block.input[0][static_cast<size_t>(i)] = static_cast<float>(i % 50) * 0.02f - 0.5f;
    block.input[1][static_cast<size_t>(i)] = static_cast<float>(i % 37) * -0.02f + 0.36f;
  }
  plugin.effect()->processReplacing(plugin.effect(), block.inputs, block.outputs, block.frames);
  block.checkOutputsFinite("a block after effSetChunk");
  plugin.checkCells("a block after effSetChunk");

  Instance other;
  plugin.checkChunkRoundTrip(other);
  return 0;
}
