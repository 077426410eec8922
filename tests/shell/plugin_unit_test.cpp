// The shell around a fake plug-in: lifecycle hand-over, MIDI queue, transport,
// flush-to-zero, and the record of plug-ins unlike the equaliser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "shell/effect_callbacks.h"
#include "tests/shell/fake_plugin.h"

namespace {

// Drives the shell through the function pointers of its AEffect, as a host would, and reads what
// arrived from the log and blocks of a FakePlugin behind it. The host callback is a plain
// function, so the transport answer and the call count live in static members, which SetUp resets
// before each test. The fixture keeps a pointer to the plug-in for inspection and ends with
// effClose instead of a delete. MIDI events and state requests made between blocks show their
// effect in the next run.
struct TimeHost {
  static intptr_t callback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    ++calls;
    return opcode == audioMasterGetTime && time != nullptr ? reinterpret_cast<intptr_t>(time) : 0;
  }
  static inline const VstTimeInfo* time = nullptr;
  static inline int calls = 0;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TimeHost::time = nullptr;
    TimeHost::calls = 0;
    plugin = new FakePlugin;
    effect = mpc::attachEffect(plugin, &TimeHost::callback);
    ASSERT_NE(effect, nullptr);
    // Inputs hold 0.5 and outputs 3.0, so a cleared output, an untouched one and one that shares
    // an input buffer can be told apart.
    for (int c = 0; c < 2; ++c) {
      in[c].assign(1024, 0.5f);
      out[c].assign(1024, 3.0f);
      inputs[c] = in[c].data();
      outputs[c] = out[c].data();
    }
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp has failed, and then there is no effect to
    // close.
    if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  }
  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }
  void run(int32_t frames) { effect->processReplacing(effect, inputs, outputs, frames); }

  // Builds short messages from offset and status pairs. The first data byte is the event's
  // position in the list and the second is fixed.
  void queue(std::initializer_list<std::pair<int32_t, uint8_t>> offsetsAndStatus) {
    std::vector<VstMidiEvent> midi;
    for (const auto& [offset, status] : offsetsAndStatus) {
      VstMidiEvent event{};
      event.type = kVstMidiType;
      event.byteSize = sizeof event;
      event.deltaFrames = offset;
      event.midiData[0] = static_cast<char>(status);
      event.midiData[1] = static_cast<char>(midi.size());
      event.midiData[2] = 0x40;
      midi.push_back(event);
    }
    sendEvents(midi);
  }
  // VstEvents ends in a pointer array of variable length, so the storage has room for the header
  // and one pointer per event. Both the storage and the caller's events may be gone before the
  // next block, so the shell has to copy them during this dispatch.
  void sendEvents(std::vector<VstMidiEvent>& midi) {
    std::vector<unsigned char> storage(sizeof(VstEvents) + midi.size() * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = static_cast<int32_t>(midi.size());
    VstEvent** list = eventList(events);
    for (size_t i = 0; i < midi.size(); ++i) list[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, events), 1);
  }

  // Valid until effClose; the fixture does not delete it.
  FakePlugin* plugin = nullptr;
  AEffect* effect = nullptr;
  std::vector<float> in[2], out[2];
  float* inputs[2];
  float* outputs[2];
};

}  // namespace

TEST_F(ShellTest, FirstBlockWithoutSetupPreparesWithInitialValues) {
  run(64);
  // Without any setup calls the first block prepares with 128 frames and 44100 Hz. The second
  // block then adds just one entry, its process.
  EXPECT_EQ(plugin->log, (std::vector<std::string>{"prepare 128 44100", "process"}));
  run(64);
  EXPECT_EQ(plugin->log.size(), 3u);
}

TEST_F(ShellTest, ResumePreparesOnceThenOnlyResets) {
  dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  dispatch(effMainsChanged, 0, 1);
  dispatch(effMainsChanged, 0, 1);
  dispatch(effMainsChanged, 0, 0);
  run(16);
  // The first resume prepares and resets, the second only resets. Suspending logs nothing, and the
  // block finds the plug-in already prepared.
  EXPECT_EQ(plugin->log, (std::vector<std::string>{"prepare 128 48000", "reset", "reset", "process"}));
  EXPECT_EQ(plugin->blocks[0].context.sampleRate, 48000.0);
}

TEST_F(ShellTest, ZeroBlockSizeTakesTheFramesAndMaxBlockSizeGrows) {
  // A block size of 0 leaves the size open, so prepare takes it from the first block, here 256.
  dispatch(effSetBlockSize, 0, 0);
  dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  run(256);
  EXPECT_EQ(plugin->log.front(), "prepare 256 48000");
  EXPECT_EQ(plugin->maxBlockSize, 256);
  dispatch(effSetBlockSize, 0, 512);
  dispatch(effMainsChanged, 0, 1);
  // This block is twice the announced 512. The maximum grows to 1024, but the plug-in is not
  // prepared again.
  run(1024);
  EXPECT_EQ(plugin->maxBlockSize, 1024);
  EXPECT_EQ(plugin->log, (std::vector<std::string>{"prepare 256 48000", "process", "prepare 512 48000",
                                                   "reset", "process"}));
}

TEST_F(ShellTest, ProgramChangesAndLoadsResetOnceBeforeTheNextBlock) {
  plugin->addParameter(mpc::Parameter{});
  plugin->addProgram("A", {0.25f});
  plugin->addProgram("B", {0.75f});
  // Gets the initial prepare out of the way, so that the cleared log holds just what the program
  // changes and the load cause.
  run(8);
  plugin->log.clear();
  dispatch(effSetProgram, 0, 1);
  dispatch(effSetProgram, 0, 0);
  void* chunk = nullptr;
  const intptr_t size = dispatch(effGetChunk, 0, 0, &chunk);
  // The chunk memory is the plug-in's own; the copy makes the load read from separate memory, as
  // it would with a host that stored the state.
  std::vector<uint8_t> copy(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
  EXPECT_EQ(dispatch(effSetChunk, 0, size, copy.data()), 1);
  run(8);
  run(8);
  // stateLoaded is called during the load itself, whereas the reset waits for the next block. Two
  // program changes and one load share that single reset, and the second block has none.
  EXPECT_EQ(plugin->log, (std::vector<std::string>{"loaded 0", "reset", "process", "process"}));
  dispatch(effSetProgram, 0, 2);  // invalid: no reset
  run(8);
  EXPECT_EQ(plugin->log.back(), "process");
  // Four entries from before plus one process, with no reset in between.
  EXPECT_EQ(plugin->log.size(), 5u);
}

TEST_F(ShellTest, RefusedLoadRequestsNoReset) {
  plugin->addParameter(mpc::Parameter{});
  run(8);
  plugin->log.clear();
  // Twelve bytes with nothing behind them. The load answers 0, and neither a "loaded" entry nor a
  // reset may follow.
  const uint8_t truncated[] = {'M', 'P', 'C', 'P', 2, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(dispatch(effSetChunk, 0, sizeof truncated, const_cast<uint8_t*>(truncated)), 0);
  run(8);
  EXPECT_EQ(plugin->log, (std::vector<std::string>{"process"}));
}

TEST_F(ShellTest, ExtraStateBytesRoundTrip) {
  plugin->extra = {1, 2, 3, 4, 5};
  void* chunk = nullptr;
  const intptr_t size = dispatch(effGetChunk, 0, 0, &chunk);
  // With no parameters the chunk is 12 bytes, a 4-byte length of the extra state at offset 12, and
  // the 5 extra bytes.
  ASSERT_EQ(size, 12 + 4 + 5);
  std::vector<uint8_t> copy(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
  EXPECT_EQ(dispatch(effSetChunk, 0, size, copy.data()), 1);
  EXPECT_EQ(plugin->loadedExtra, plugin->extra);
  EXPECT_EQ(plugin->log.back(), "loaded 5");
  // An extra length that claims more than the chunk holds hands nothing over,
  // also when adding it to the position would wrap a 32-bit size.
  plugin->loadedExtra.clear();
  for (uint32_t claimed : {6u, 0xFFFFFFFFu, 0xFFFFFFF0u}) {
    // The extra bytes start at 16 and 5 are present, so 6 is just one too many. In 32 bits, 16 +
    // 0xFFFFFFF0 wraps to 0 and would pass a check made on the sum. The load still succeeds, with
    // an extra size of 0.
    std::memcpy(&copy[12], &claimed, 4);
    EXPECT_EQ(dispatch(effSetChunk, 0, size, copy.data()), 1);
    EXPECT_TRUE(plugin->loadedExtra.empty());
    EXPECT_EQ(plugin->log.back(), "loaded 0");
  }
}

TEST_F(ShellTest, ParameterChangedReceivesThePlainValue) {
  mpc::Parameter gain;
  gain.minimum = -12.0f;
  gain.maximum = 12.0f;
  plugin->addParameter(gain);
  effect->setParameter(effect, 0, 0.25f);
  ASSERT_EQ(plugin->changes.size(), 1u);
  // The normalised 0.25 arrives converted: -12 + 0.25 * 24 = -6.
  EXPECT_EQ(plugin->changes[0], std::make_pair(0, -6.0f));
}

TEST_F(ShellTest, OutputsAreClearedUnlessShared) {
  run(32);
  EXPECT_EQ(plugin->blocks[0].firstOutputAtStart, std::vector<float>(32, 0.0f));
  // Each output is its own channel's input here. Clearing it would wipe the signal, so the plug-in
  // must still find 0.5.
  float* inPlace[2] = {inputs[0], inputs[1]};
  effect->processReplacing(effect, inputs, inPlace, 32);
  EXPECT_EQ(plugin->blocks[1].firstOutputAtStart, std::vector<float>(32, 0.5f));
  // A missing input table and a missing first output must not stop the block. The fake checks for
  // null before it reads the first output.
  float* partlyNull[2] = {nullptr, outputs[1]};
  effect->processReplacing(effect, nullptr, partlyNull, 32);
  EXPECT_EQ(out[1][0], 0.0f);
}

// A block longer than the frame's slice reaches the plug-in as consecutive
// slices, each with its own events, counted from its start, and its own
// sample position.
TEST_F(ShellTest, ALongBlockComesInSlicesWithTheirEvents) {
  constexpr int32_t kSlice = mpc::BlockBuffers::kMinSliceFrames;  // announced 128
  // Two full slices and a remainder of 1808 frames make three calls.
  constexpr int32_t kFrames = 2 * kSlice + 1808;
  VstTimeInfo time{};
  time.samplePos = 100.0;
  TimeHost::time = &time;
  // The second event falls 904 frames into the second slice. The third lies past the end and is
  // moved to the last frame of the block, which is offset 1807 in the third slice.
  queue({{10, 0x90}, {kSlice + 904, 0x91}, {kFrames + 50, 0x92}});
  std::vector<float> left(kFrames, 0.5f), right(kFrames, 0.5f), outLeft(kFrames), outRight(kFrames);
  float* ins[2] = {left.data(), right.data()};
  float* outs[2] = {outLeft.data(), outRight.data()};
  effect->processReplacing(effect, ins, outs, kFrames);
  ASSERT_EQ(plugin->blocks.size(), 3u);
  const int32_t frames[] = {kSlice, kSlice, 1808};
  const std::vector<int32_t> offsets[] = {{10}, {904}, {1807}};
  for (size_t b = 0; b < 3; ++b) {
    const SeenBlock& block = plugin->blocks[b];
    EXPECT_EQ(block.context.numFrames, frames[b]);
    // The host gives one position, 100, for the whole block; each later slice adds the frames
    // before it.
    EXPECT_EQ(block.context.samplePosition, 100.0 + static_cast<double>(b) * kSlice);
    std::vector<int32_t> seen;
    for (const mpc::MidiEvent& event : block.events) seen.push_back(event.offset);
    EXPECT_EQ(seen, offsets[b]) << "slice " << b;
  }
  // The maximum follows the length of the host's block, not that of a slice.
  EXPECT_EQ(plugin->maxBlockSize, kFrames);
}

// Crossed in-place buffers and one buffer for every channel: the plug-in gets
// tables in which no output is another channel's input and no two outputs
// share a buffer; the inputs are still there, the outputs start cleared, and
// of two outputs in one buffer the last one writes it.
TEST_F(ShellTest, BuffersNamedTwiceReachThePluginAsSeparateOnes) {
  std::fill(in[0].begin(), in[0].end(), 0.25f);
  std::fill(in[1].begin(), in[1].end(), 0.75f);
  float* crossed[2] = {inputs[1], inputs[0]};
  effect->processReplacing(effect, inputs, crossed, 64);
  // The reference holds only until the next block is recorded, since the vector may then move its
  // elements. It is not used after the second call below.
  const mpc::ProcessContext& seen = plugin->blocks[0].context;
  // The outputs remain the host's own buffers, so the inputs have to be copies. They are read here
  // after the call, through the pointers the fake kept, and still hold 0.25 and 0.75 although both
  // host buffers were cleared.
  EXPECT_EQ(seen.outputs[0], inputs[1]);
  EXPECT_EQ(seen.outputs[1], inputs[0]);
  EXPECT_EQ(seen.inputs[0][63], 0.25f);
  EXPECT_EQ(seen.inputs[1][63], 0.75f);
  EXPECT_EQ(plugin->blocks[0].firstOutputAtStart, std::vector<float>(64, 0.0f));

  // One buffer serves both inputs and both outputs. The last output keeps it and the first is
  // given a separate one.
  float* one[2] = {inputs[0], inputs[0]};
  effect->processReplacing(effect, one, one, 64);
  const mpc::ProcessContext& mono = plugin->blocks[1].context;
  EXPECT_NE(mono.outputs[0], mono.outputs[1]);
  EXPECT_EQ(mono.outputs[1], inputs[0]);
  EXPECT_EQ(mono.inputs[0][0], 0.0f);  // the crossed block cleared this buffer
  EXPECT_FALSE(mono.isInput(mono.outputs[0]) || mono.isInput(mono.outputs[1]));
}

TEST_F(ShellTest, MidiEventsAreSortedStablyAndClamped) {
  queue({{10, 0x90}, {3, 0x91}, {3, 0x92}, {700, 0x93}, {-5, 0x94}});
  run(512);
  const std::vector<mpc::MidiEvent>& events = plugin->blocks[0].events;
  ASSERT_EQ(events.size(), 5u);
  // The event at -5 moves to 0 and the one at 700 to 511, the last frame. The two events at 3 keep
  // the order in which they were queued.
  const int32_t offsets[] = {0, 3, 3, 10, 511};
  const uint8_t status[] = {0x94, 0x91, 0x92, 0x90, 0x93};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(events[i].offset, offsets[i]);
    EXPECT_EQ(events[i].data[0], status[i]);
  }
  // The first block used up the queue, so the events must not be delivered again.
  run(512);
  EXPECT_TRUE(plugin->blocks[1].events.empty());
}

TEST_F(ShellTest, MidiMessageLengths) {
  // Channel messages depend on the high half of the status: program change and channel pressure
  // have one data byte, the others two. System messages from 0xF0 up differ one by one. 0x40 is no
  // status byte and counts as 3.
  const std::pair<uint8_t, uint8_t> cases[] = {
      {0x90, 3}, {0xC3, 2}, {0xD0, 2}, {0xE1, 3}, {0x40, 3}, {0xF0, 1}, {0xF1, 2},
      {0xF2, 3}, {0xF3, 2}, {0xF4, 1}, {0xF8, 1}, {0xFF, 1}, {0xB0, 3}, {0xA0, 3},
  };
  for (const auto& [status, length] : cases) EXPECT_EQ(mpc::midiMessageLength(status), length) << int(status);
}

TEST_F(ShellTest, MidiQueueHoldsAtMost1024AndSkipsOtherEvents) {
  std::vector<VstMidiEvent> midi(1100);
  for (size_t i = 0; i < midi.size(); ++i) {
    midi[i].type = i == 0 ? kVstSysExType : kVstMidiType;
    midi[i].deltaFrames = static_cast<int32_t>(i);
    midi[i].midiData[0] = static_cast<char>(0x90);
  }
  sendEvents(midi);
  // Of the 1099 short messages the first 1024 are kept, those with offsets 1 to 1024. A second
  // delivery finds the queue full and leaves the count unchanged.
  EXPECT_EQ(plugin->numMidiEvents, 1024);
  EXPECT_EQ(plugin->midiEvents[0].offset, 1);  // the SysEx event was skipped
  EXPECT_EQ(plugin->midiEvents[1023].offset, 1024);
  sendEvents(midi);
  EXPECT_EQ(plugin->numMidiEvents, 1024);
  dispatch(effMainsChanged, 0, 1);  // resume empties the queue
  EXPECT_EQ(plugin->numMidiEvents, 0);
  run(8);
  EXPECT_EQ(plugin->blocks[0].context.numEvents, 0);
}

TEST_F(ShellTest, TransportFromTheHost) {
  run(8);
  // The callback answers 0 while no time is set, so the context shows the defaults: 120 BPM, 4/4
  // and position 0.
  const mpc::ProcessContext& none = plugin->blocks[0].context;
  EXPECT_FALSE(none.hasTransport);
  EXPECT_EQ(none.tempo, 120.0);
  EXPECT_EQ(none.timeSigNumerator, 4);
  EXPECT_EQ(none.timeSigDenominator, 4);
  EXPECT_EQ(none.samplePosition, 0.0);

  // These values differ from the defaults, so a field that was not taken over shows up.
  VstTimeInfo time{};
  time.samplePos = 4410.0;
  time.ppqPos = 2.5;
  time.tempo = 96.0;
  time.barStartPos = 2.0;
  time.cycleStartPos = 1.0;
  time.cycleEndPos = 9.0;
  time.timeSigNumerator = 7;
  time.timeSigDenominator = 8;
  time.flags = kVstTransportPlaying | kVstTransportCycleActive | kVstTempoValid | kVstPpqPosValid |
               kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
  // The callback hands out the address of this local, so later changes to it reach the next block.
  // SetUp clears the pointer before another test runs.
  TimeHost::time = &time;
  run(8);
  const mpc::ProcessContext& full = plugin->blocks[1].context;
  EXPECT_TRUE(full.hasTransport);
  EXPECT_TRUE(full.isPlaying);
  EXPECT_FALSE(full.isRecording);
  EXPECT_TRUE(full.isCycleActive);
  EXPECT_TRUE(full.tempoValid);
  EXPECT_TRUE(full.ppqValid);
  EXPECT_EQ(full.tempo, 96.0);
  EXPECT_EQ(full.ppqPosition, 2.5);
  EXPECT_EQ(full.barStartPosition, 2.0);
  EXPECT_EQ(full.cycleStart, 1.0);
  EXPECT_EQ(full.cycleEnd, 9.0);
  EXPECT_EQ(full.samplePosition, 4410.0);
  EXPECT_EQ(full.timeSigNumerator, 7);
  EXPECT_EQ(full.timeSigDenominator, 8);

  // The other fields keep their values and only the flags change. Tempo 120 and 4/4 in the context
  // therefore show that the flags decide, not the contents. The sample position has no such flag
  // and is still taken.
  time.flags = kVstTransportRecording;  // positions not valid: defaults, except samplePos
  run(8);
  const mpc::ProcessContext& bare = plugin->blocks[2].context;
  EXPECT_TRUE(bare.hasTransport);
  EXPECT_TRUE(bare.isRecording);
  EXPECT_EQ(bare.tempo, 120.0);
  EXPECT_EQ(bare.ppqPosition, 0.0);
  EXPECT_EQ(bare.cycleEnd, 0.0);
  EXPECT_EQ(bare.timeSigNumerator, 4);
  EXPECT_EQ(bare.samplePosition, 4410.0);
}

TEST_F(ShellTest, ProcessRunsWithFlushToZero) {
  const auto before = mpc::FlushToZeroScope::readControlRegister();
  // The flush bits are cleared first, so bits seen inside process can only have been set during
  // the call.
  mpc::FlushToZeroScope::writeControlRegister(before & ~mpc::FlushToZeroScope::kFlushBits);
  run(8);
  const auto after = mpc::FlushToZeroScope::readControlRegister();
  // The thread's own setting is put back before the checks, so it is restored whatever they find.
  mpc::FlushToZeroScope::writeControlRegister(before);
  EXPECT_EQ(plugin->blocks[0].controlRegister & mpc::FlushToZeroScope::kFlushBits,
            mpc::FlushToZeroScope::kFlushBits);
  EXPECT_EQ(after & mpc::FlushToZeroScope::kFlushBits, 0u);
}

TEST(FlushToZeroScopeTest, RestoresOnAnException) {
  const auto before = mpc::FlushToZeroScope::readControlRegister();
  mpc::FlushToZeroScope::writeControlRegister(before & ~mpc::FlushToZeroScope::kFlushBits);
  // Read back instead of computed, so the comparison below is with what the register really holds.
  const auto clear = mpc::FlushToZeroScope::readControlRegister();
  try {
    mpc::FlushToZeroScope scope;
    // 1e-39 is below the smallest normal float, about 1.18e-38, so without flushing the product
    // would be a tiny non-zero number. volatile keeps the multiplication at run time, inside the
    // scope.
    volatile float tiny = 1e-39f;
    volatile float product = tiny * 0.5f;
    EXPECT_EQ(product, 0.0f);  // flushed
    // Leaves through stack unwinding, so the destructor of the scope is what restores the
    // register.
    throw std::runtime_error("out");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(mpc::FlushToZeroScope::readControlRegister(), clear);
  mpc::FlushToZeroScope::writeControlRegister(before);
}

TEST_F(ShellTest, RecordOfAPluginWithoutProgramsAndAsSynth) {
  // A plug-in without programs still reports one, named "Default"; index 1 is already refused.
  EXPECT_EQ(effect->numPrograms, 1);
  char name[32] = {};
  dispatch(effGetProgramName, 0, 0, name);
  EXPECT_STREQ(name, "Default");
  EXPECT_EQ(dispatch(effGetProgramNameIndexed, 0, 0, name), 1);
  EXPECT_EQ(dispatch(effGetProgramNameIndexed, 1, 0, name), 0);

  auto* synth = new FakePlugin;
  synth->isSynth = true;
  AEffect* synthEffect = mpc::attachEffect(synth, nullptr);
  // The synth flag, 256, comes on top of the 48 that the equaliser also reports.
  EXPECT_EQ(synthEffect->flags, 304);
  EXPECT_EQ(synthEffect->dispatcher(synthEffect, effGetPlugCategory, 0, 0, nullptr, 0.0f), kPlugCategSynth);
  EXPECT_EQ(synthEffect->dispatcher(synthEffect, effGetNumMidiInputChannels, 0, 0, nullptr, 0.0f), 16);
  EXPECT_EQ(synthEffect->dispatcher(synthEffect, effCanDo, 0, 0, const_cast<char*>("receiveVstEvents"), 0.0f), 1);
  // TearDown closes only the fixture's effect, so this one is closed here.
  synthEffect->dispatcher(synthEffect, effClose, 0, 0, nullptr, 0.0f);
}

TEST_F(ShellTest, CurrentProgramOutOfRangeGivesAnEmptyName) {
  plugin->addProgram("Only", {});
  // Set directly, as effSetProgram ignores an index out of range. The buffer starts with "keep" to
  // tell an empty name from one that was never written.
  plugin->currentProgram = 3;
  char name[32] = "keep";
  dispatch(effGetProgramName, 0, 0, name);
  EXPECT_STREQ(name, "");
}

TEST_F(ShellTest, TextsAreCutAtTheirLimits) {
  mpc::Parameter parameter;
  parameter.name = std::string(40, 'n');
  parameter.unit = std::string(40, 'u');
  parameter.precision = 40;  // a display text far longer than the limit
  plugin->addParameter(parameter);
  plugin->addProgram(std::string(30, 'p').c_str(), {});
  plugin->effectName = "An effect name of more than thirty-two characters";
  plugin->vendorName =
      "A vendor name of more than sixty-four characters, which no host would show in full";
  struct Limit {
    int32_t opcode;
    size_t limit;
  };
  // The limits count characters without the NUL. Program names are cut at 24 and parameter texts
  // at 31.
  const Limit limits[] = {{effGetParamName, 31},    {effGetParamLabel, 31},   {effGetParamDisplay, 31},
                          {effGetProgramName, 24},  {effGetProgramNameIndexed, 24},
                          {effGetEffectName, 32},   {effGetVendorString, 64}, {effGetProductString, 64}};
  for (const Limit& l : limits) {
    char buffer[100];
    // The filler makes a byte written past the terminating NUL visible.
    std::memset(buffer, '#', sizeof buffer);
    dispatch(l.opcode, 0, 0, buffer);
    // The product string is the effect name, which is shorter than its limit of 64, so its full
    // length is expected there.
    EXPECT_EQ(std::strlen(buffer), std::min(l.limit, l.opcode == effGetProductString ? std::strlen(plugin->effectName) : l.limit)) << l.opcode;
    EXPECT_EQ(buffer[std::strlen(buffer) + 1], '#') << l.opcode;  // nothing written behind the NUL
  }
  VstParameterProperties properties;
  dispatch(effGetParameterProperties, 0, 0, &properties);
  // The long label has room for all 40 characters, while the short one is cut at seven.
  EXPECT_EQ(std::strlen(properties.label), 40u);
  EXPECT_EQ(std::strlen(properties.shortLabel), 7u);
}

TEST(CopyTextTest, BoundsAndNullSource) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // The limit leaves out the NUL: three characters and the NUL fill indexes 0 to 3, and index 4
  // keeps its filler.
  mpc::copyText(buffer, "abcdef", 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], '#');
  // A null source gives an empty text by writing the first byte alone, so the old 'b' remains
  // behind it.
  mpc::copyText(buffer, nullptr, 3);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'b');
  mpc::copyText(buffer, "ab", 5);
  EXPECT_STREQ(buffer, "ab");
}
