// The state chunk through effGetChunk and effSetChunk.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/host/broken_chunks.h"
#include "tests/shell/host_fixture.h"

namespace {

// Builds chunks for the loader.
class ChunkWriter {
 public:
  // The version and record count go in as given, and nothing here compares the count with the
  // record() calls that follow. A test can therefore promise more than it writes: ChunkWriter(2,
  // 2) with a single record gives a chunk that ends before its second record.
  ChunkWriter(uint32_t version, uint32_t count) {
    bytes_ = {'M', 'P', 'C', 'P'};
    u32(version);
    u32(count);
  }
  // Writes one version 1 record: a length byte, the id without a terminator, then the plain value.
  // "hp" takes 1 + 2 + 4 = 7 bytes. The length is cut to one byte, so an id has to stay below 256
  // characters.
  ChunkWriter& record(const std::string& id, float plain) {
    bytes_.push_back(static_cast<uint8_t>(id.size()));
    bytes_.insert(bytes_.end(), id.begin(), id.end());
    f32(plain);
    return *this;
  }
  // The version 2 record is the version 1 record with the normalised value behind it. The writer
  // does not look at the version it was given, so the caller must pick the overload that fits the
  // header.
  ChunkWriter& record(const std::string& id, float plain, float normalised) {
    record(id, plain);
    f32(normalised);
    return *this;
  }
  // Shifting puts the low byte first on any host, so 2 becomes 02 00 00 00.
  ChunkWriter& u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(value >> shift));
    return *this;
  }
  // Copies the bit pattern instead of converting the number, so NaN and negative zero reach the
  // loader unchanged.
  ChunkWriter& f32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return u32(bits);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads all 21 parameters as raw bits. Comparing these is stricter than comparing floats, where
// 0.0 equals -0.0 and a NaN differs from itself.
std::vector<uint32_t> cellBits(testhost::HostInstance& host) {
  std::vector<uint32_t> bits;
  for (int32_t i = 0; i < 21; ++i) {
    const float value = host.getParameter(i);
    uint32_t b;
    std::memcpy(&b, &value, 4);
    bits.push_back(b);
  }
  return bits;
}

// A reset request shows as the announcement of the parameters after the next
// block once the model announces; for the shell alone the request is seen in
// the unit tests. Here: the load's answer and the cells.

}  // namespace

// The size adds up as a 12 byte header, 21 records of 9 bytes plus their id, and a 4 byte extra
// length: 12 + 189 + 111 id characters + 4 = 316. Renaming, adding or dropping a parameter changes
// it.
TEST_F(PluginTest, FreshChunkIsExactly316Bytes) {
  const std::vector<uint8_t> chunk = host.getChunk();
  ASSERT_EQ(chunk.size(), 316u);
  // Magic, version 2, count 0x15 = 21, then the whole first record: "output" at plain 0.0 and
  // normalised 0.5 (00 00 00 3F). That is 12 + 15 = 27 bytes.
  const std::vector<uint8_t> head = {0x4D, 0x50, 0x43, 0x50, 0x02, 0x00, 0x00, 0x00, 0x15,
                                     0x00, 0x00, 0x00, 0x06, 'o',  'u',  't',  'p',  'u',
                                     't',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F};
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 27), head);
  // The last record, "power" with 1.0 for both values, followed by an extra length of zero: 14 + 4
  // = 18 bytes.
  const std::vector<uint8_t> tail = {0x05, 'p',  'o',  'w',  'e',  'r',  0x00, 0x00, 0x80,
                                     0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(chunk.end() - 18, chunk.end()), tail);
}

TEST_F(PluginTest, GetChunkTwiceGivesTheSameLength) {
  void* first = nullptr;
  void* second = nullptr;
  // In VST 2 index 0 asks for the bank and index 1 for the program; both have to give the same
  // length.
  const intptr_t a = host.dispatch(effGetChunk, 0, 0, &first);
  const intptr_t b = host.dispatch(effGetChunk, 1, 0, &second);
  EXPECT_EQ(a, 316);
  EXPECT_EQ(b, 316);
  // With nowhere to put the chunk pointer the answer is 0, not the length.
  EXPECT_EQ(host.dispatch(effGetChunk, 0, 0, nullptr), 0);
}

TEST_F(PluginTest, RoundTripIsBitExact) {
  host.dispatch(effSetProgram, 0, 4);
  host.setParameter(0, 0.123456789f);
  host.setParameter(7, 0.37f);  // between two choices
  host.setParameter(16, 0.3333f);
  const std::vector<uint32_t> before = cellBits(host);
  const std::vector<uint8_t> chunk = host.getChunk();

  // A second instance starts from its own defaults, so matching bits can only have come through
  // the chunk.
  testhost::HostInstance other(library);
  ASSERT_NE(other.open(), nullptr);
  EXPECT_EQ(other.setChunk(chunk), 1);
  EXPECT_EQ(cellBits(other), before);
  EXPECT_EQ(other.getChunk(), chunk);
  EXPECT_EQ(other.dispatch(effGetProgram), 0);  // a load names no program

  // Loading an instance's own chunk back must be a no-op for its values, with no drift from
  // converting between plain and normalised.
  EXPECT_EQ(host.setChunk(chunk), 1);
  EXPECT_EQ(cellBits(host), before);
}

TEST_F(PluginTest, MalformedChunksChangeNothing) {
  // 0.75 differs both from the default 0.5 and from the 0.5 stored in the chunk below, so a reset
  // as well as a partly applied load would show in the cells.
  host.setParameter(0, 0.75f);
  const std::vector<uint32_t> before = cellBits(host);
  std::vector<uint8_t> valid = ChunkWriter(2, 1).record("output", 0.0f, 0.5f).u32(0).bytes();

  // One byte less than the 12 byte header, so the record count is incomplete.
  std::vector<uint8_t> shortChunk(valid.begin(), valid.begin() + 11);
  EXPECT_EQ(host.setChunk(shortChunk), 0);
  std::vector<uint8_t> badMagic = valid;
  badMagic[3] = 'Q';
  EXPECT_EQ(host.setChunk(badMagic), 0);
  EXPECT_EQ(host.dispatch(effSetChunk, 0, 100, nullptr), 0);
  // A negative length is refused before anything is read.
  EXPECT_EQ(host.dispatch(effSetChunk, 0, -1, valid.data()), 0);
  // The most negative length has no positive counterpart, and cut to 32 bits it would be 0 on a 64
  // bit host, so this covers a sign test made after narrowing or negating.
  EXPECT_EQ(host.dispatch(effSetChunk, 0, std::numeric_limits<intptr_t>::min(), valid.data()), 0);
  EXPECT_EQ(cellBits(host), before);
}

TEST_F(PluginTest, ChunkRecordsAreMatchedByIdAndChecked) {
  struct Case {
    std::vector<uint8_t> chunk;
    intptr_t answer;
    // The one parameter the chunk may touch; the loop below holds the other 20 to their defaults.
    int32_t index;
    float expected;
  };
  // The expected values follow from the ranges. "hp" has steps 0 to 5, so plain 3 is 3/5 = 0.6.
  // Normalised 0.3 gives 1.5, which rounds to the plain 2 and is kept, while 0.9 gives 4.5 and
  // loses to 2/5 = 0.4. "output" runs from -12 to 12, so -6 is 6/24 = 0.25 and 40 clamps to 1.0.
  const Case cases[] = {
      // version 1: plain only
      {ChunkWriter(1, 1).record("hp", 3.0f).u32(0).bytes(), 1, 2, 0.6f},
      // normalised agrees with plain: the normalised value is kept
      {ChunkWriter(2, 1).record("hp", 2.0f, 0.3f).u32(0).bytes(), 1, 2, 0.3f},
      // they disagree: the plain value wins
      {ChunkWriter(2, 1).record("hp", 2.0f, 0.9f).u32(0).bytes(), 1, 2, 0.4f},
      {ChunkWriter(2, 1).record("output", -6.0f, 0.25f).u32(0).bytes(), 1, 0, 0.25f},
      // normalised out of range, plain clamped
      {ChunkWriter(2, 1).record("output", 40.0f, 2.0f).u32(0).bytes(), 1, 0, 1.0f},
      // versions above 2 read like 2
      {ChunkWriter(7, 1).record("output", -12.0f, 0.0f).u32(0).bytes(), 1, 0, 0.0f},
      // unknown id skipped, repeated id: the last one wins
      {ChunkWriter(2, 3).record("gain", 1.0f, 1.0f).record("vu", 6.0f, 1.0f).record("vu", -17.0f, 0.5f).u32(0).bytes(), 1, 19, 0.5f},
      // count larger than the records: refused whole, the record read is not applied
      {ChunkWriter(2, 2).record("eqin", 0.0f, 0.0f).bytes(), 0, 1, 1.0f},
      // extra length past the end: accepted
      {ChunkWriter(2, 1).record("phase", 1.0f, 1.0f).u32(1000).u32(0).bytes(), 1, 18, 1.0f},
      // no extra length field at all: accepted
      {ChunkWriter(2, 1).record("phase", 1.0f, 1.0f).bytes(), 1, 18, 1.0f},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    testhost::HostInstance fresh(library);
    ASSERT_NE(fresh.open(), nullptr);
    // Taken before the load, from the same instance, so the comparison needs no table of defaults
    // in the test.
    const std::vector<float> defaults = [&] {
      std::vector<float> values;
      for (int32_t k = 0; k < 21; ++k) values.push_back(fresh.getParameter(k));
      return values;
    }();
    EXPECT_EQ(fresh.setChunk(cases[i].chunk), cases[i].answer) << "case " << i;
    // A value derived from plain goes through a division, so a few units in the last place are
    // allowed here; untouched parameters are compared exactly.
    EXPECT_FLOAT_EQ(fresh.getParameter(cases[i].index), cases[i].expected) << "case " << i;
    for (int32_t k = 0; k < 21; ++k) {
      if (k != cases[i].index) {
        EXPECT_EQ(fresh.getParameter(k), defaults[static_cast<size_t>(k)]) << i << " " << k;
      }
    }
  }
}

namespace {

// Appends 30 blocks of 256 frames, left channel then right within each block, or 15360 samples a
// call. The sine restarts at t = 0 on every call, so two runs match only if they make the same
// sequence of calls.
void renderBlocks(testhost::HostInstance& instance, std::vector<float>& into) {
  testhost::StereoBuffers buffers(256);
  for (int block = 0; block < 30; ++block) {
    for (int c = 0; c < 2; ++c) {
      for (size_t i = 0; i < 256; ++i) {
        const double t = static_cast<double>(block * 256) + static_cast<double>(i);
        buffers.input[c][i] = static_cast<float>(0.3 * std::sin(0.05 * t * (c + 1)));
      }
    }
    instance.processReplacing(buffers.inputs, buffers.outputs, 256);
    for (int c = 0; c < 2; ++c) into.insert(into.end(), buffers.output[c].begin(), buffers.output[c].end());
  }
}

}  // namespace

// Each broken chunk is refused whole: every value and the sound stay bit for
// bit as they were (no record applied, no reset), and a good chunk still loads.
TEST_F(PluginTest, RefusedChunkChangesNothing) {
  // The good chunk comes from another program and output value than start() sets, so a single
  // record applied from a broken copy would be visible.
  testhost::HostInstance source(library);
  ASSERT_NE(source.open(), nullptr);
  source.dispatch(effSetProgram, 0, 5);
  source.setParameter(0, 0.2f);
  const std::vector<uint8_t> good = source.getChunk();

  const auto start = [](testhost::HostInstance& instance) {
    instance.dispatch(effSetProgram, 0, 3);
    instance.setParameter(5, 0.8f);
    instance.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    instance.dispatch(effMainsChanged, 0, 1);
  };
  testhost::HostInstance untouched(library);
  ASSERT_NE(untouched.open(), nullptr);
  start(untouched);
  // The reference renders twice without a load in between; each instance below does the same with
  // the refused load in the middle.
  std::vector<float> expected;
  renderBlocks(untouched, expected);
  renderBlocks(untouched, expected);

  for (const std::vector<uint8_t>& broken : testhost::brokenChunksOf(good)) {
    SCOPED_TRACE("chunk of " + std::to_string(broken.size()) + " bytes");
    testhost::HostInstance instance(library);
    ASSERT_NE(instance.open(), nullptr);
    start(instance);
    std::vector<float> heard;
    renderBlocks(instance, heard);
    const std::vector<uint32_t> before = cellBits(instance);
    const std::vector<uint8_t> chunkBefore = instance.getChunk();
    EXPECT_EQ(instance.setChunk(broken), 0);
    EXPECT_EQ(cellBits(instance), before);
    EXPECT_EQ(instance.getChunk(), chunkBefore);
    // Continues from the state the first render left behind. A reset during the refused load would
    // restart that state and change these samples even with every parameter intact.
    renderBlocks(instance, heard);
    EXPECT_TRUE(heard == expected) << "the refused load changed the sound";
  }
  EXPECT_EQ(host.setChunk(good), 1);
  EXPECT_EQ(host.getChunk(), good);
}

TEST_F(PluginTest, NaNInAChunkLeavesThatParameterAlone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  host.setParameter(0, 0.75f);
  host.setParameter(5, 0.25f);
  // Covers the three mixes: both values NaN, only plain NaN, only normalised NaN. A NaN plain
  // value blocks the record even when its normalised 0.5 is usable, so "trgain" stays at 0.25. For
  // "hp", 5/5 gives 1.0.
  const std::vector<uint8_t> chunk = ChunkWriter(2, 3)
                                         .record("output", nan, nan)
                                         .record("trgain", nan, 0.5f)
                                         .record("hp", 5.0f, nan)
                                         .u32(0)
                                         .bytes();
  // A NaN is no format error: the load is still accepted and the other records count.
  EXPECT_EQ(host.setChunk(chunk), 1);
  EXPECT_EQ(host.getParameter(0), 0.75f);
  EXPECT_EQ(host.getParameter(5), 0.25f);
  EXPECT_EQ(host.getParameter(2), 1.0f);  // NaN normalised: the plain value stands
  // Version 1 has no normalised value to fall back on, so "eqin" keeps its default of 1.0.
  const std::vector<uint8_t> v1 = ChunkWriter(1, 1).record("eqin", nan).u32(0).bytes();
  EXPECT_EQ(host.setChunk(v1), 1);
  EXPECT_EQ(host.getParameter(1), 1.0f);
}
