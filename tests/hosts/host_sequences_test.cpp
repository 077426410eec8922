// Call sequences that real hosts send, through the built plug-in: scanners
// that suspend without resuming or leave an instance open, hosts that set the
// sample rate before effOpen with deprecated opcodes in between, a program
// change and a state chunk while running followed by a second resume, a first
// block of silence right after resume, and every display text read.
// Where a sequence should behave like the plain order, the test renders the
// same audio both ways and expects the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/host/test_host.h"

namespace {

using testhost::HostInstance;
using testhost::PluginLibrary;

// Deprecated opcodes (published numbers) that older hosts still send.
enum : int32_t {
  effGetVu = 9,
  effIdentify = 22,
  effGetNumProgramCategories = 28,
  effConnectInput = 31,
  effConnectOutput = 32,
  effSetBlockSizeAndSampleRate = 43,
  effKeysRequired = 57,
};

PluginLibrary& library() {
  static PluginLibrary shared;
  return shared;
}

// Noise and two tones, both channels different, the same on every build.
std::vector<float> testSignal(int frames) {
  std::vector<float> signal(static_cast<size_t>(frames) * 2);
  uint32_t state = 0x9E3779B9u;
  double a = 0.0, b = 0.0;
  for (int i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;
    const double noise = static_cast<double>(static_cast<int32_t>(state)) / 2147483648.0;
    a += 0.0123;
    b += 0.1377;
    a -= std::floor(a);
    b -= std::floor(b);
    signal[2 * static_cast<size_t>(i)] = static_cast<float>(0.2 * noise + 0.3 * (a - 0.5));
    signal[2 * static_cast<size_t>(i) + 1] = static_cast<float>(0.2 * noise - 0.3 * (b - 0.5));
  }
  return signal;
}

// Renders an interleaved stereo signal in blocks through processReplacing.
std::vector<float> render(HostInstance& host, const std::vector<float>& signal, int block) {
  const int frames = static_cast<int>(signal.size() / 2);
  std::vector<float> output(signal.size());
  testhost::StereoBuffers buffers(block);
  for (int start = 0; start < frames; start += block) {
    const int n = std::min(block, frames - start);
    for (int i = 0; i < n; ++i) {
      buffers.input[0][static_cast<size_t>(i)] = signal[2 * static_cast<size_t>(start + i)];
      buffers.input[1][static_cast<size_t>(i)] = signal[2 * static_cast<size_t>(start + i) + 1];
    }
    host.processReplacing(buffers.inputs, buffers.outputs, n);
    for (int i = 0; i < n; ++i) {
      output[2 * static_cast<size_t>(start + i)] = buffers.output[0][static_cast<size_t>(i)];
      output[2 * static_cast<size_t>(start + i) + 1] = buffers.output[1][static_cast<size_t>(i)];
    }
  }
  return output;
}

// The plain order: open, rate, block size, program, resume, render.
std::vector<float> plainRender(const std::vector<float>& signal, float rate, int block, int program) {
  HostInstance host(library());
  EXPECT_NE(host.open(), nullptr);
  host.dispatch(effOpen);
  host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
  host.dispatch(effSetBlockSize, 0, block);
  host.dispatch(effSetProgram, 0, program);
  host.dispatch(effMainsChanged, 0, 1);
  return render(host, signal, block);
}

bool allFinite(const std::vector<float>& samples) {
  for (float x : samples) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

class HostSequences : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(library().isLoaded()) << library().error(); }
};

TEST_F(HostSequences, ScannerSuspendsWithoutResumingAndCloses) {
  for (int round = 0; round < 3; ++round) {
    HostInstance scanner(library());
    AEffect* e = scanner.open();
    ASSERT_NE(e, nullptr);
    scanner.dispatch(effOpen);
    EXPECT_EQ(scanner.text(effGetEffectName), "Model Quillet EQ");
    EXPECT_EQ(scanner.dispatch(effGetPlugCategory), 1);
    for (int32_t i = 0; i < e->numParams; ++i) scanner.text(effGetParamName, i);
    EXPECT_EQ(scanner.dispatch(effMainsChanged, 0, 0), 0);  // never resumed
    EXPECT_EQ(scanner.dispatch(effMainsChanged, 0, 0), 0);
    scanner.close();
    // While scanning, the plug-in asked only for the host's version.
    for (const testhost::HostCall& call : scanner.calls) EXPECT_EQ(call.opcode, audioMasterVersion);
  }
  // A suspend before the first resume leaves nothing behind: the same audio as the plain order.
  const std::vector<float> signal = testSignal(6000);
  HostInstance host(library());
  ASSERT_NE(host.open(), nullptr);
  host.dispatch(effOpen);
  host.dispatch(effMainsChanged, 0, 0);
  host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  host.dispatch(effSetBlockSize, 0, 256);
  host.dispatch(effSetProgram, 0, 5);
  host.dispatch(effMainsChanged, 0, 0);
  host.dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(render(host, signal, 256), plainRender(signal, 48000.0f, 256, 5));
}

TEST_F(HostSequences, RateAndBlockSizeBeforeOpenAmongDeprecatedOpcodes) {
  const std::vector<float> signal = testSignal(8000);
  for (float rate : {44100.0f, 48000.0f}) {
    HostInstance host(library());
    ASSERT_NE(host.open(), nullptr);
    // A host of the old school: identify, rate and size, then open, and
    // deprecated set-up calls on the way.
    EXPECT_EQ(host.dispatch(effIdentify), 0);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    host.dispatch(effSetBlockSize, 0, 300);
    EXPECT_EQ(host.dispatch(effSetBlockSizeAndSampleRate, 0, 4096, nullptr, 22050.0f), 0);
    EXPECT_EQ(host.dispatch(effOpen), 0);
    EXPECT_EQ(host.dispatch(effConnectInput, 0, 1), 0);
    EXPECT_EQ(host.dispatch(effConnectInput, 1, 1), 0);
    EXPECT_EQ(host.dispatch(effConnectOutput, 0, 1), 0);
    EXPECT_EQ(host.dispatch(effConnectOutput, 1, 1), 0);
    EXPECT_EQ(host.dispatch(effGetNumProgramCategories), 0);
    EXPECT_EQ(host.dispatch(effKeysRequired), 0);
    EXPECT_EQ(host.dispatch(effGetVu), 0);
    host.dispatch(effSetProgram, 0, 5);
    host.dispatch(effMainsChanged, 0, 1);
    const std::vector<float> output = render(host, signal, 300);
    EXPECT_TRUE(allFinite(output));
    // The deprecated combined call changed neither rate nor size: the same
    // bits as a host that sends only the current opcodes after effOpen.
    EXPECT_EQ(output, plainRender(signal, rate, 300, 5)) << rate;
  }
}

TEST_F(HostSequences, ProgramThenChunkWhileResumedThenSecondResume) {
  const std::vector<float> signal = testSignal(9000);
  // The state a host saved earlier: "Snare Crack" with the output lowered.
  std::vector<uint8_t> chunk;
  {
    HostInstance saver(library());
    ASSERT_NE(saver.open(), nullptr);
    saver.dispatch(effSetProgram, 0, 3);
    char text[] = "-4.5";
    ASSERT_EQ(saver.dispatch(effString2Parameter, 0, 0, text), 1);
    chunk = saver.getChunk();
    ASSERT_FALSE(chunk.empty());
  }

  HostInstance host(library());
  ASSERT_NE(host.open(), nullptr);
  host.dispatch(effOpen);
  host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  host.dispatch(effSetBlockSize, 0, 512);
  host.dispatch(effMainsChanged, 0, 1);
  render(host, signal, 512);  // running with "Flat"
  host.dispatch(effSetProgram, 0, 5);
  ASSERT_EQ(host.setChunk(chunk), 1);
  host.dispatch(effMainsChanged, 0, 1);  // resumed again, no suspend between
  const std::vector<float> output = render(host, signal, 512);

  // The chunk won over the program (the meters move by themselves while running).
  HostInstance saved(library());
  ASSERT_NE(saved.open(), nullptr);
  ASSERT_EQ(saved.setChunk(chunk), 1);
  for (int32_t i = 0; i < host.effect()->numParams; ++i) {
    const std::string name = host.text(effGetParamName, i);
    if (name == "DSP Avg" || name == "DSP Peak" || name == "VU") continue;
    EXPECT_EQ(host.getParameter(i), saved.getParameter(i)) << name;
  }
  EXPECT_EQ(host.dispatch(effGetProgram), 5);  // a chunk names no program
  // The same bits as a fresh instance that loaded the chunk before its first resume.
  HostInstance fresh(library());
  ASSERT_NE(fresh.open(), nullptr);
  fresh.dispatch(effOpen);
  fresh.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  fresh.dispatch(effSetBlockSize, 0, 512);
  ASSERT_EQ(fresh.setChunk(chunk), 1);
  fresh.dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(output, render(fresh, signal, 512));
}

TEST_F(HostSequences, ScannerLeavesASecondInstanceOpen) {
  const std::vector<float> signal = testSignal(7000);
  const std::vector<float> expected = plainRender(signal, 48000.0f, 128, 2);

  auto* player = new HostInstance(library());
  ASSERT_NE(player->open(), nullptr);
  player->dispatch(effOpen);
  // A scanner in the same process opens another instance, looks at it and
  // never closes it.
  HostInstance leftOpen(library());
  AEffect* scanned = leftOpen.open();
  ASSERT_NE(scanned, nullptr);
  leftOpen.dispatch(effOpen);
  leftOpen.text(effGetEffectName);
  leftOpen.dispatch(effSetProgram, 0, 4);
  leftOpen.setParameter(0, 1.0f);

  player->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  player->dispatch(effSetBlockSize, 0, 128);
  player->dispatch(effSetProgram, 0, 2);
  player->dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(render(*player, signal, 128), expected);  // nothing leaked from the other instance
  player->close();
  delete player;

  // The instance left open still works after the other one is gone.
  EXPECT_EQ(leftOpen.dispatch(effGetProgram), 4);
  EXPECT_EQ(leftOpen.getParameter(0), 1.0f);
  leftOpen.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  leftOpen.dispatch(effSetBlockSize, 0, 128);
  leftOpen.dispatch(effSetProgram, 0, 2);
  leftOpen.dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(render(leftOpen, signal, 128), expected);
}

TEST_F(HostSequences, FirstBlockOf512SilentFramesRightAfterResume) {
  for (int program = 0; program < 6; ++program) {
    HostInstance host(library());
    ASSERT_NE(host.open(), nullptr);
    host.dispatch(effOpen);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effSetBlockSize, 0, 512);
    host.dispatch(effSetProgram, 0, program);
    host.dispatch(effMainsChanged, 0, 1);
    testhost::StereoBuffers buffers(512);
    // Whatever the host's output buffers held before must not come through.
    for (auto& channel : buffers.output) channel.assign(512, std::numeric_limits<float>::quiet_NaN());
    host.processReplacing(buffers.inputs, buffers.outputs, 512);
    for (int c = 0; c < 2; ++c) {
      for (float x : buffers.output[c]) ASSERT_EQ(x, 0.0f) << "program " << program;
    }
  }
}

TEST_F(HostSequences, EveryDisplayTextAndLabelFitsAndPrints) {
  HostInstance host(library());
  AEffect* e = host.open();
  ASSERT_NE(e, nullptr);
  // Hosts pass small fixed buffers: every text must end inside 32 bytes and
  // nothing may be written behind its terminating NUL.
  auto readText = [&](int32_t opcode, int32_t index) {
    unsigned char buffer[96];
    std::memset(buffer, 0xA5, sizeof buffer);
    host.dispatch(opcode, index, 0, buffer);
    const void* end = std::memchr(buffer, 0, 32);
    EXPECT_NE(end, nullptr) << "opcode " << opcode << " parameter " << index;
    if (end == nullptr) return std::string();
    const size_t length = static_cast<size_t>(static_cast<const unsigned char*>(end) - buffer);
    for (size_t i = length + 1; i < sizeof buffer; ++i) {
      EXPECT_EQ(buffer[i], 0xA5) << "opcode " << opcode << " parameter " << index << " byte " << i;
    }
    const std::string text(reinterpret_cast<const char*>(buffer), length);
    for (char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "opcode " << opcode << " parameter " << index;
    return text;
  };
  for (int program = -1; program < 6; ++program) {
    if (program >= 0) host.dispatch(effSetProgram, 0, program);
    for (int32_t i = 0; i < e->numParams; ++i) {
      for (float value : {-1.0f, 0.0f, 0.3f, 0.5f, 0.77f, 1.0f}) {
        if (value >= 0.0f) host.setParameter(i, value);
        EXPECT_FALSE(readText(effGetParamDisplay, i).empty()) << "parameter " << i << " at " << value;
        readText(effGetParamLabel, i);
      }
    }
  }
}

}  // namespace
