// Parameter values and audio blocks through the record's callbacks.
#include <cmath>
#include <limits>

#include "shell/flush_to_zero_scope.h"
#include "tests/shell/host_fixture.h"

using mpc::FlushToZeroScope;

// Plays the host against the built plug-in: writes and reads parameters, then sends stereo blocks
// and checks the samples, the calls made back to the host and the floating-point control word.
// Each test has a fixture of its own, so it starts from the default values. The fixture logs the
// plug-in's callbacks in host.calls, which tests clear just before the blocks they check, so that
// earlier calls are not counted.
TEST_F(PluginTest, SetParameterClampsAndGetParameterAnswers) {
  struct Case {
    int32_t index;
    float set;
    float expected;
  };
  const Case cases[] = {
      {0, 1.5f, 1.0f}, {0, -0.2f, 0.0f}, {0, 0.25f, 0.25f}, {20, 0.0f, 0.0f},
      {2, 1.7f, 1.0f}, {5, std::numeric_limits<float>::infinity(), 1.0f},
  };
  for (const Case& c : cases) {
    host.setParameter(c.index, c.set);
    EXPECT_EQ(host.getParameter(c.index), c.expected) << c.index << " " << c.set;
  }
  // Valid indexes run from 0 to 20. Just outside them a write is dropped and a read answers 0.
  host.setParameter(21, 0.3f);
  host.setParameter(-1, 0.3f);
  EXPECT_EQ(host.getParameter(21), 0.0f);
  EXPECT_EQ(host.getParameter(-1), 0.0f);
}

TEST_F(PluginTest, NaNNeverReachesACell) {
  host.setParameter(0, 0.25f);
  // The refused write must keep the 0.25 before it, not fall back to the default 0.5 or to a
  // limit.
  host.setParameter(0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(host.getParameter(0), 0.25f);
  host.setParameter(3, -std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(host.getParameter(3), 1.0f);
  // Output spans -12 to 12 dB, so 0.25 reads as 0.25 * 24 - 12 = -6.0.
  EXPECT_EQ(host.text(effGetParamDisplay, 0), "-6.0");
}

TEST_F(PluginTest, DefaultsAfterConstruction) {
  // A choice's default is its position over the last position: 0.4 at index 10 is position 4 of 0
  // to 10, "390 Hz".
  const float expected[21] = {0.5f, 1, 0, 1, 0.8f, 0.5f, 0, 0.5f, 0.5f, 0, 0.4f,
                              0.5f, 0, 0.6f, 0.5f, 0, 0, 0, 0, 0, 1};
  for (int32_t i = 0; i < 21; ++i) EXPECT_FLOAT_EQ(host.getParameter(i), expected[i]) << i;
}

TEST_F(PluginTest, ZeroFramesDoNothing) {
  testhost::StereoBuffers buffers(16);
  buffers.output[0].assign(16, 7.0f);
  host.calls.clear();
  host.processReplacing(buffers.inputs, buffers.outputs, 0);
  host.processReplacing(buffers.inputs, buffers.outputs, -5);
  // An empty log shows that the call returns even before it asks the host for the time.
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(buffers.output[0][0], 7.0f);
}

TEST_F(PluginTest, NullOutputArrayDoesNothing) {
  testhost::StereoBuffers buffers(16);
  host.calls.clear();
  host.processReplacing(buffers.inputs, nullptr, 16);
  host.processReplacing(nullptr, nullptr, 16);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PluginTest, EveryBlockAsksForTimeInfo) {
  testhost::StereoBuffers buffers(32);
  host.calls.clear();
  host.processReplacing(buffers.inputs, buffers.outputs, 32);
  VstTimeInfo time{};
  time.tempo = 90.0;
  time.flags = kVstTempoValid;
  host.setTimeInfo(&time);
  host.processReplacing(buffers.inputs, buffers.outputs, 32);
  const auto requests = host.callsWith(audioMasterGetTime);
  ASSERT_EQ(requests.size(), 2u);
  for (const testhost::HostCall& call : requests) {
    EXPECT_TRUE(call.withEffect);
    EXPECT_EQ(call.index, 0);
    EXPECT_EQ(call.value, 0x3e00);
    EXPECT_FALSE(call.withPointer);
    EXPECT_EQ(call.opt, 0.0f);
  }
}

TEST_F(PluginTest, SeparateAndInPlaceBuffersCarryTheInput) {
  testhost::StereoBuffers buffers(64);
  for (int i = 0; i < 64; ++i) {
    buffers.input[0][static_cast<size_t>(i)] = 0.01f * static_cast<float>(i);
    buffers.input[1][static_cast<size_t>(i)] = -0.02f * static_cast<float>(i);
  }
  // 9 lies outside both input ramps, so a sample left unwritten shows up.
  buffers.output[0].assign(64, 9.0f);
  buffers.output[1].assign(64, 9.0f);
  host.setParameter(20, 0.0f);  // Power off: the output is the block's own input
  host.dispatch(effMainsChanged, 0, 1);
  host.processReplacing(buffers.inputs, buffers.outputs, 64);
  EXPECT_EQ(buffers.output[0], buffers.input[0]);
  EXPECT_EQ(buffers.output[1], buffers.input[1]);

  // The in-place call writes over its own input, so the comparison needs a copy taken beforehand.
  const std::vector<float> original = buffers.input[0];
  host.processReplacing(buffers.inputs, buffers.inputs, 64);
  EXPECT_EQ(buffers.input[0], original);
}

// The host's floating-point mode survives every block, whether or not it had
// flush-to-zero set itself.
TEST_F(PluginTest, ControlRegisterIsRestoredAfterEveryBlock) {
  testhost::StereoBuffers buffers(128);
  buffers.input[0].assign(128, 1e-39f);  // subnormal
  const FlushToZeroScope::ControlWord original = FlushToZeroScope::readControlRegister();
  for (bool flushBefore : {false, true, false}) {
    const FlushToZeroScope::ControlWord before =
        flushBefore ? (original | FlushToZeroScope::kFlushBits) : (original & ~FlushToZeroScope::kFlushBits);
    FlushToZeroScope::writeControlRegister(before);
    host.processReplacing(buffers.inputs, buffers.outputs, 128);
    host.dispatch(effSetProgram, 0, 2);
    host.processReplacing(buffers.inputs, buffers.outputs, 128);
    const FlushToZeroScope::ControlWord after = FlushToZeroScope::readControlRegister();
    // The register is put back before the check, so that neither a failure message nor a later
    // test runs in the mode set here.
    FlushToZeroScope::writeControlRegister(original);
    EXPECT_EQ(after, before) << "flush-to-zero before: " << flushBefore;
  }
}
