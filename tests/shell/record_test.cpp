// The entry point and the AEffect record, as a host finds them.
#include <cstring>

#include "tests/shell/host_fixture.h"

// Opens the equaliser through the test host and checks the AEffect it returns, field by field and
// as raw bytes, then how the entry point treats the host callback and whether instances stay
// apart. The library object defined here is shared by the tests of the fixture, while each test
// gets its own host instance, opened in SetUp. The calls recorded in a host therefore already
// include those made during opening.
testhost::PluginLibrary PluginTest::library;

namespace {

// Copies the bytes out with memcpy, so the read depends neither on the field declarations nor on
// alignment. T must have the width of the field at that offset.
template <typename T>
T readAt(const AEffect* effect, size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(effect) + offset, sizeof value);
  return value;
}

// The distance in bytes from the start of the record. The field must lie inside that same record.
size_t offsetIn(const AEffect* effect, const void* field) {
  return static_cast<size_t>(static_cast<const unsigned char*>(field) -
                             reinterpret_cast<const unsigned char*>(effect));
}

}  // namespace

TEST_F(PluginTest, RecordFieldsDescribeTheEqualiser) {
  const AEffect* effect = host.effect();
  EXPECT_EQ(effect->magic, 0x56737450);
  EXPECT_NE(effect->dispatcher, nullptr);
  // The accumulating process and the double-precision entry are null, so processReplacing is the
  // one audio entry a host can use.
  EXPECT_EQ(effect->process, nullptr);
  EXPECT_NE(effect->setParameter, nullptr);
  EXPECT_NE(effect->getParameter, nullptr);
  EXPECT_EQ(effect->numPrograms, 6);
  EXPECT_EQ(effect->numParams, 21);
  EXPECT_EQ(effect->numInputs, 2);
  EXPECT_EQ(effect->numOutputs, 2);
  EXPECT_EQ(effect->flags, 48);
  EXPECT_EQ(effect->resvd1, 0);
  EXPECT_EQ(effect->resvd2, 0);
  EXPECT_EQ(effect->initialDelay, 0);
  EXPECT_EQ(effect->realQualities, 0);
  EXPECT_EQ(effect->offQualities, 0);
  EXPECT_EQ(effect->ioRatio, 1.0f);
  EXPECT_NE(effect->object, nullptr);
  EXPECT_EQ(effect->uniqueID, 0x516C5678);
  EXPECT_EQ(effect->version, 1002);
  EXPECT_NE(effect->processReplacing, nullptr);
  EXPECT_EQ(effect->processDoubleReplacing, nullptr);
  // The reserved tail must be zero throughout.
  for (char byte : effect->future) EXPECT_EQ(byte, 0);
}

// The published layout, checked twice: through our declaration and by reading
// raw bytes of the record the plug-in returned.
TEST_F(PluginTest, RecordHasThePublishedLayout) {
  const AEffect* effect = host.effect();
  const bool wide = sizeof(void*) == 8;
  // The reserved tail is 56 bytes in both layouts: 136 + 56 = 192 and 88 + 56 = 144.
  EXPECT_EQ(sizeof(AEffect), wide ? 192u : 144u);
  struct Field {
    const void* address;
    size_t offset64;
    size_t offset32;
  };
  // Each row gives the 64-bit offset, then the 32-bit one. They differ because pointers and
  // pointer-sized fields grow and need alignment: flags ends at 60 in the wide layout, but resvd1
  // starts at 64, after four bytes of padding. In the narrow one it follows directly at 40.
  const Field fields[] = {
      {&effect->magic, 0, 0},          {&effect->dispatcher, 8, 4},
      {&effect->process, 16, 8},       {&effect->setParameter, 24, 12},
      {&effect->getParameter, 32, 16}, {&effect->numPrograms, 40, 20},
      {&effect->numParams, 44, 24},    {&effect->numInputs, 48, 28},
      {&effect->numOutputs, 52, 32},   {&effect->flags, 56, 36},
      {&effect->resvd1, 64, 40},       {&effect->resvd2, 72, 44},
      {&effect->initialDelay, 80, 48}, {&effect->realQualities, 84, 52},
      {&effect->offQualities, 88, 56}, {&effect->ioRatio, 92, 60},
      {&effect->object, 96, 64},       {&effect->user, 104, 68},
      {&effect->uniqueID, 112, 72},    {&effect->version, 116, 76},
      {&effect->processReplacing, 120, 80}, {&effect->processDoubleReplacing, 128, 84},
      {&effect->future, 136, 88},
  };
  for (const Field& field : fields) {
    EXPECT_EQ(offsetIn(effect, field.address), wide ? field.offset64 : field.offset32);
  }

  const auto at = [wide](size_t offset64, size_t offset32) { return wide ? offset64 : offset32; };
  EXPECT_EQ(readAt<int32_t>(effect, 0), 0x56737450);
  // Pointers are compared as integers of pointer width, so the same line works for both layouts.
  EXPECT_EQ(readAt<uintptr_t>(effect, at(8, 4)), reinterpret_cast<uintptr_t>(effect->dispatcher));
  EXPECT_EQ(readAt<uintptr_t>(effect, at(16, 8)), 0u);  // process
  EXPECT_EQ(readAt<int32_t>(effect, at(40, 20)), 6);
  EXPECT_EQ(readAt<int32_t>(effect, at(44, 24)), 21);
  EXPECT_EQ(readAt<int32_t>(effect, at(48, 28)), 2);
  EXPECT_EQ(readAt<int32_t>(effect, at(52, 32)), 2);
  EXPECT_EQ(readAt<int32_t>(effect, at(56, 36)), 48);
  EXPECT_EQ(readAt<float>(effect, at(92, 60)), 1.0f);
  EXPECT_EQ(readAt<uintptr_t>(effect, at(96, 64)), reinterpret_cast<uintptr_t>(effect->object));
  EXPECT_EQ(readAt<int32_t>(effect, at(112, 72)), 0x516C5678);
  EXPECT_EQ(readAt<int32_t>(effect, at(116, 76)), 1002);
  EXPECT_EQ(readAt<uintptr_t>(effect, at(120, 80)), reinterpret_cast<uintptr_t>(effect->processReplacing));
  EXPECT_EQ(readAt<uintptr_t>(effect, at(128, 84)), 0u);  // processDoubleReplacing
}

TEST_F(PluginTest, EntryAsksTheHostVersionFirstWithNullRecord) {
  // SetUp has already opened the plug-in, so the list holds the calls made by the entry point.
  ASSERT_FALSE(host.calls.empty());
  const testhost::HostCall& first = host.calls.front();
  EXPECT_EQ(first.opcode, audioMasterVersion);
  // The version is asked before there is a record to pass, so the host sees a null effect.
  EXPECT_FALSE(first.withEffect);
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(first.value, 0);
  EXPECT_FALSE(first.withPointer);
  EXPECT_EQ(first.opt, 0.0f);
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(PluginTest, HostAnsweringVersionZeroGetsNull) {
  testhost::HostInstance refusing(library);
  refusing.versionAnswer = 0;
  EXPECT_EQ(refusing.open(), nullptr);
  // After the answer 0 the entry point gives up without calling the host again.
  EXPECT_EQ(refusing.calls.size(), 1u);
}

TEST_F(PluginTest, NullCallbackStillGetsACompleteRecordAndNoCalls) {
  testhost::HostInstance silent(library);
  // Opened without a host callback, so the version question is skipped and creation still
  // succeeds.
  AEffect* effect = silent.open(false);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->numParams, 21);
  testhost::StereoBuffers buffers(64);
  buffers.input[0][0] = 0.5f;
  // Resuming, processing and changing the program are run in turn, with a second block after the
  // change, so that work put off until the next block is covered too. None of it may reach the
  // host.
  silent.dispatch(effMainsChanged, 0, 1);
  silent.processReplacing(buffers.inputs, buffers.outputs, 64);
  silent.dispatch(effSetProgram, 0, 3);
  silent.processReplacing(buffers.inputs, buffers.outputs, 64);
  EXPECT_TRUE(silent.calls.empty());
}

TEST_F(PluginTest, InstancesAreIndependent) {
  testhost::HostInstance other(library);
  ASSERT_NE(other.open(), nullptr);
  EXPECT_NE(other.effect(), host.effect());
  EXPECT_NE(other.effect()->object, host.effect()->object);
  other.setParameter(0, 0.25f);
  // The other instance was moved to 0.25, while this one must still have its initial 0.5.
  EXPECT_EQ(host.getParameter(0), 0.5f);
  // Closing one instance must leave the other usable: its parameter can still be set, read back
  // and shown as text.
  other.close();
  host.setParameter(0, 0.75f);
  EXPECT_EQ(host.getParameter(0), 0.75f);
  EXPECT_EQ(host.text(effGetParamDisplay, 0), "6.0");
}
