// The VST 3 library against the VST 2 library built from the same plug-in:
// what the factory says, the parameters and programs as the host sees them,
// the same output bits for the same settings (changes at block boundaries,
// through the controller or the block's changes), changes inside a block
// taking effect at their offset, meters as output changes, Power as the
// host's bypass, and a state that is the VST 2 (and LV2) chunk byte for byte,
// saved as the host shows it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plugin.h"
#include "tests/host/test_host.h"
#ifdef QUILLET_WITH_LV2
#include "tests/lv2host/lv2_test_host.h"
#endif
#include "tests/vst3host/vst3_test_host.h"
#include "vst3/class_identity.h"
#include "vst3/text16.h"

namespace {

using vst3host::Vst3Instance;

enum Parameter : int {
  kOutput = 0, kEqIn = 1, kHp = 2, kLp = 3, kHfFreq = 4, kHfGain = 5, kHmFreq = 7, kLmGain = 11, kLfGain = 14,
  kLfShape = 15, kDspAvg = 16, kDspPeak = 17, kPhase = 18, kVu = 19, kPower = 20,
};
constexpr vst3::ParamID kProgram = mpc::vst3::kProgramChangeId;

float signalAt(uint64_t frame, int channel) {
  const double t = static_cast<double>(frame);
  return static_cast<float>(0.4 * std::sin(t * 0.021 * (channel + 1)) + 0.2 * std::sin(t * 0.37 + channel));
}

// A change before a block: the parameter's normalised value as VST 2 has it.
struct Change {
  int block;
  int parameter;
  float normalised;
};

struct RenderCase {
  const char* what;
  int program;
  double rate;
  int32_t frames;
  int blocks;
  bool throughBlock;  // VST 3 changes reach the plug-in in the block's changes, not the controller
  std::vector<Change> changes;
};

// Interleaved output of `blocks` blocks of the test signal.
std::vector<float> render(int32_t frames, int blocks, const std::function<void(int)>& before,
                          const std::function<void(float**, float**, int32_t)>& run) {
  std::vector<float> result;
  std::vector<float> in[2], out[2];
  uint64_t frame = 0;
  for (int b = 0; b < blocks; ++b) {
    before(b);
    for (int ch = 0; ch < 2; ++ch) {
      in[ch].resize(static_cast<size_t>(frames));
      out[ch].assign(static_cast<size_t>(frames), 0.0f);
      for (int32_t i = 0; i < frames; ++i) in[ch][static_cast<size_t>(i)] = signalAt(frame + static_cast<uint64_t>(i), ch);
    }
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    run(inputs, outputs, frames);
    for (int32_t i = 0; i < frames; ++i) {
      result.push_back(out[0][static_cast<size_t>(i)]);
      result.push_back(out[1][static_cast<size_t>(i)]);
    }
    frame += static_cast<uint64_t>(frames);
  }
  return result;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class Vst3AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vst3_.isLoaded()) << vst3_.error();
    ASSERT_TRUE(vst2_.isLoaded()) << vst2_.error();
  }

  // The host's value of a VST 2 normalised value: Power is the bypass.
  static double hostValue(int parameter, float normalised) {
    return parameter == kPower ? 1.0 - normalised : normalised;
  }

  std::vector<float> renderVst2(const RenderCase& c) const {
    testhost::HostInstance host(vst2_);
    EXPECT_NE(host.open(), nullptr);
    host.dispatch(effSetProgram, 0, c.program);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(c.rate));
    host.dispatch(effSetBlockSize, 0, c.frames);
    host.dispatch(effMainsChanged, 0, 1);
    return render(c.frames, c.blocks, [&](int b) {
      for (const Change& change : c.changes) {
        if (change.block == b) host.setParameter(change.parameter, change.normalised);
      }
    }, [&](float** in, float** out, int32_t frames) { host.processReplacing(in, out, frames); });
  }

  std::vector<float> renderVst3(const RenderCase& c) const {
    Vst3Instance instance(vst3_);
    EXPECT_TRUE(instance.isOpen());
    instance.set(kProgram, c.program / 5.0);
    instance.start(c.rate, c.frames);
    return render(c.frames, c.blocks, [&](int b) {
      for (const Change& change : c.changes) {
        if (change.block != b) continue;
        const double value = hostValue(change.parameter, change.normalised);
        if (c.throughBlock) {
          instance.inputChanges.add(static_cast<vst3::ParamID>(change.parameter), 0, value);
        } else {
          instance.set(static_cast<vst3::ParamID>(change.parameter), value);
        }
      }
    }, [&](float** in, float** out, int32_t frames) {
      EXPECT_EQ(instance.process(in[0], in[1], out[0], out[1], frames), vst3::kResultOk);
    });
  }

  vst3host::Vst3Library vst3_;
  testhost::PluginLibrary vst2_;
  std::unique_ptr<mpc::Plugin> records_{mpc::createPlugin()};
};

TEST_F(Vst3AdapterTest, FactoryDescribesOneEqualiserClassThatIsItsOwnController) {
  vst3::IPluginFactory2* factory = vst3_.factory2();
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(factory->countClasses(), 1);
  vst3::PClassInfo2 info{};
  ASSERT_EQ(factory->getClassInfo2(0, &info), vst3::kResultOk);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, records_->effectName);
  EXPECT_STREQ(info.vendor, records_->vendorName);
  EXPECT_STREQ(info.subCategories, "Fx|EQ");
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_EQ(factory->getClassInfo2(1, &info), vst3::kInvalidArgument);
  factory->release();

  void* object = nullptr;
  const vst3::Uid unknownClass = vst3::makeUid(1, 2, 3, 4);
  EXPECT_EQ(vst3_.factory()->createInstance(vst3host::asTuid(unknownClass), vst3host::asTuid(vst3::IComponent::iid), &object),
            vst3::kNoInterface);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(vst3_.factory()->queryInterface(vst3host::asTuid(vst3::kIPluginFactory3Iid), &object), vst3::kNoInterface);

  Vst3Instance instance(vst3_);
  ASSERT_TRUE(instance.isOpen());
  ASSERT_NE(instance.units, nullptr);
  vst3::TUID controllerClass{};
  EXPECT_EQ(instance.component->getControllerClassId(controllerClass), vst3::kNotImplemented);
  EXPECT_EQ(instance.component->queryInterface(vst3host::asTuid(vst3::kIConnectionPointIid), &object), vst3::kNoInterface);
  EXPECT_EQ(instance.component->getBusCount(vst3::kAudio, vst3::kInput), 1);
  EXPECT_EQ(instance.component->getBusCount(vst3::kEvent, vst3::kInput), 0);
  EXPECT_EQ(instance.processor->canProcessSampleSize(vst3::kSample64), vst3::kResultFalse);
  vst3::SpeakerArrangement mono = 1, stereo = vst3::kSpeakerStereo;
  EXPECT_EQ(instance.processor->setBusArrangements(&mono, 1, &stereo, 1), vst3::kResultFalse);
  EXPECT_EQ(instance.processor->setBusArrangements(&stereo, 1, &stereo, 1), vst3::kResultTrue);
  EXPECT_EQ(instance.processor->getLatencySamples(), 0u);
  EXPECT_EQ(instance.processor->getTailSamples(), static_cast<uint32_t>(records_->tailSize));
  EXPECT_EQ(instance.controller->createView("editor"), nullptr);
}

// Every parameter as the host lists it: steps for lists, read-only meters,
// Power as the bypass, the program-change parameter last; the display texts
// are VST 2's for the same value.
TEST_F(Vst3AdapterTest, ParametersShowTheirStepsFlagsAndThePluginsOwnTexts) {
  Vst3Instance instance(vst3_);
  testhost::HostInstance host(vst2_);
  ASSERT_NE(host.open(), nullptr);
  ASSERT_EQ(instance.controller->getParameterCount(), Vst3Instance::kNumParameters + 1);
  for (int i = 0; i < Vst3Instance::kNumParameters; ++i) {
    SCOPED_TRACE(records_->parameters[static_cast<size_t>(i)].name);
    const mpc::Parameter& record = records_->parameters[static_cast<size_t>(i)];
    vst3::ParameterInfo info{};
    ASSERT_EQ(instance.controller->getParameterInfo(i, info), vst3::kResultOk);
    EXPECT_EQ(info.id, static_cast<vst3::ParamID>(i));
    const int32_t steps = record.kind == mpc::ParameterKind::Choice ? static_cast<int32_t>(record.choices.size()) - 1
                          : record.kind == mpc::ParameterKind::Switch ? 1 : 0;
    EXPECT_EQ(info.stepCount, steps);
    EXPECT_EQ((info.flags & vst3::ParameterInfo::kIsReadOnly) != 0, record.meter);
    EXPECT_EQ((info.flags & vst3::ParameterInfo::kCanAutomate) != 0, !record.meter);
    EXPECT_EQ((info.flags & vst3::ParameterInfo::kIsBypass) != 0, i == kPower);
    if (record.meter) continue;
    // Each step (and values between steps) reads as VST 2 shows it.
    const int points = steps > 0 ? steps * 2 + 1 : 9;
    for (int p = 0; p < points; ++p) {
      const float normalised = static_cast<float>(p) / static_cast<float>(points - 1);
      // The bypass's own steps decide its exact middle: bypassed, Power off.
      if (i == kPower && normalised == 0.5f) {
        EXPECT_EQ(instance.text(kPower, 0.5), "Off");
        continue;
      }
      // Both editions hold the same settings (the band gains' texts read the bands' other controls).
      host.setParameter(i, normalised);
      instance.set(static_cast<vst3::ParamID>(i), hostValue(i, normalised));
      const std::string expected = host.text(effGetParamDisplay, i);
      EXPECT_EQ(instance.text(static_cast<vst3::ParamID>(i), hostValue(i, normalised)), expected) << normalised;
      // The text reads back as the value it shows.
      vst3::String128 typed{};
      mpc::vst3::toString128(instance.text(static_cast<vst3::ParamID>(i), hostValue(i, normalised)), typed);
      double parsed = -1.0;
      if (record.kind != mpc::ParameterKind::Continuous || i == kOutput) {
        ASSERT_EQ(instance.controller->getParamValueByString(static_cast<vst3::ParamID>(i), typed, parsed), vst3::kResultOk);
        EXPECT_EQ(instance.text(static_cast<vst3::ParamID>(i), parsed), expected);
      }
    }
  }
  vst3::ParameterInfo program{};
  ASSERT_EQ(instance.controller->getParameterInfo(Vst3Instance::kNumParameters, program), vst3::kResultOk);
  EXPECT_EQ(program.id, kProgram);
  EXPECT_EQ(program.stepCount, 5);
  EXPECT_NE(program.flags & vst3::ParameterInfo::kIsProgramChange, 0);
}

// A value between two steps is stored as the step the model plays, so that
// the host's display, the sound and the saved state agree.
TEST_F(Vst3AdapterTest, AListValueBetweenStepsIsStoredAsThePositionItPlays) {
  Vst3Instance instance(vst3_);
  instance.set(kHp, 0.55);  // six positions: 0.55 plays position 3
  EXPECT_DOUBLE_EQ(instance.get(kHp), static_cast<double>(3.0f / 5.0f));
  instance.set(kPhase, 0.49);
  EXPECT_EQ(instance.get(kPhase), 0.0);
  instance.set(kPhase, 0.5);
  EXPECT_EQ(instance.get(kPhase), 1.0);
}

TEST_F(Vst3AdapterTest, SameSettingsGiveTheVst2EditionsBits) {
  const std::vector<RenderCase> cases = {
      {"default program, 44.1 kHz", 0, 44100.0, 256, 12, false, {}},
      {"each program in turn at 48 kHz", 1, 48000.0, 128, 24, false,
       {{6, kHfGain, 0.8f}, {10, kHp, 0.6f}, {14, kLfShape, 1.0f}}},
      {"changes in the block's changes", 3, 96000.0, 64, 30, true,
       {{3, kOutput, 0.2f}, {7, kPhase, 1.0f}, {9, kLmGain, 0.1f}, {12, kEqIn, 0.0f}, {20, kPower, 0.0f}}},
      {"Power off and on through the host's bypass", 2, 44100.0, 512, 16, false,
       {{4, kPower, 0.0f}, {9, kPower, 1.0f}}},
      {"odd block size", 5, 44100.0, 333, 10, true, {{2, kHmFreq, 0.4f}, {5, kLp, 0.2f}}},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(sameBits(renderVst3(c), renderVst2(c)));
  }
}

// A change inside a block takes effect at its offset: the block sounds as the
// two blocks either side of the offset, the second after the change.
TEST_F(Vst3AdapterTest, AChangeInsideABlockTakesEffectAtItsOffset) {
  constexpr int32_t kFrames = 256;
  const int32_t offsets[] = {1, 100, 255};
  for (int32_t offset : offsets) {
    SCOPED_TRACE(offset);
    Vst3Instance whole(vst3_);
    whole.start(44100.0, kFrames);
    std::vector<float> in[2], out[2], split[2];
    for (int ch = 0; ch < 2; ++ch) {
      for (int32_t i = 0; i < kFrames * 2; ++i) in[ch].push_back(signalAt(static_cast<uint64_t>(i), ch));
      out[ch].assign(in[ch].size(), 0.0f);
      split[ch].assign(in[ch].size(), 0.0f);
    }
    whole.process(in[0].data(), in[1].data(), out[0].data(), out[1].data(), kFrames);
    whole.inputChanges.add(kHfGain, offset, 0.9);
    whole.inputChanges.add(kPhase, offset, 1.0);
    whole.process(in[0].data() + kFrames, in[1].data() + kFrames, out[0].data() + kFrames, out[1].data() + kFrames, kFrames);

    testhost::HostInstance host(vst2_);
    host.open();
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.dispatch(effSetBlockSize, 0, kFrames);
    host.dispatch(effMainsChanged, 0, 1);
    const int32_t pieces[3][2] = {{0, kFrames}, {kFrames, offset}, {kFrames + offset, kFrames - offset}};
    for (const auto& piece : pieces) {
      if (piece[0] == kFrames + offset) {
        host.setParameter(kHfGain, 0.9f);
        host.setParameter(kPhase, 1.0f);
      }
      float* inputs[2] = {in[0].data() + piece[0], in[1].data() + piece[0]};
      float* outputs[2] = {split[0].data() + piece[0], split[1].data() + piece[0]};
      host.processReplacing(inputs, outputs, piece[1]);
    }
    EXPECT_TRUE(sameBits(out[0], split[0]) && sameBits(out[1], split[1]));
  }
}

TEST_F(Vst3AdapterTest, MetersReachTheHostAsOutputChanges) {
  Vst3Instance instance(vst3_);
  instance.start(44100.0, 1024);
  std::vector<float> left(1024), right(1024), outLeft(1024), outRight(1024);
  for (int32_t i = 0; i < 1024; ++i) {
    left[static_cast<size_t>(i)] = signalAt(static_cast<uint64_t>(i), 0);
    right[static_cast<size_t>(i)] = signalAt(static_cast<uint64_t>(i), 1);
  }
  for (int b = 0; b < 20; ++b) instance.process(left.data(), right.data(), outLeft.data(), outRight.data(), 1024);
  // The last block's VU reading, sent when it moved, is the one the controller shows.
  const double vu = instance.outputChanges.last(kVu);
  if (!std::isnan(vu)) {
    EXPECT_EQ(vu, instance.get(kVu));
  }
  EXPECT_GT(instance.get(kVu), 0.0);
  // No control is sent back unless a program changed them all.
  EXPECT_TRUE(std::isnan(instance.outputChanges.last(kHfGain)));
  instance.inputChanges.add(kProgram, 0, 0.4);
  instance.process(left.data(), right.data(), outLeft.data(), outRight.data(), 1024);
  EXPECT_EQ(instance.outputChanges.last(kProgram), 0.4);
  for (int i = 0; i < Vst3Instance::kNumParameters; ++i) {
    if (records_->parameters[static_cast<size_t>(i)].meter) continue;
    EXPECT_EQ(instance.outputChanges.last(static_cast<vst3::ParamID>(i)), instance.get(static_cast<vst3::ParamID>(i))) << i;
  }
}

TEST_F(Vst3AdapterTest, ProgramListNamesTheFactoryProgramsAndSelectingOneSetsEveryControl) {
  Vst3Instance instance(vst3_);
  ASSERT_EQ(instance.units->getProgramListCount(), 1);
  vst3::ProgramListInfo list{};
  ASSERT_EQ(instance.units->getProgramListInfo(0, list), vst3::kResultOk);
  ASSERT_EQ(list.programCount, static_cast<int32_t>(records_->programs.size()));
  vst3::UnitInfo unit{};
  ASSERT_EQ(instance.units->getUnitInfo(0, unit), vst3::kResultOk);
  EXPECT_EQ(unit.programListId, list.id);
  for (int32_t p = 0; p < list.programCount; ++p) {
    vst3::String128 name{};
    ASSERT_EQ(instance.units->getProgramName(list.id, p, name), vst3::kResultOk);
    EXPECT_EQ(mpc::vst3::fromString128(name), records_->programs[static_cast<size_t>(p)].name);
    instance.handler.restartFlags.clear();
    instance.set(kProgram, p / 5.0);
    // Never from inside the host's call (Ardour 7.3 would hang).
    EXPECT_TRUE(instance.handler.restartFlags.empty());
    EXPECT_EQ(instance.get(kProgram), p / 5.0);
    for (int i = 0; i < Vst3Instance::kNumParameters; ++i) {
      const mpc::Parameter& record = records_->parameters[static_cast<size_t>(i)];
      if (record.meter) continue;
      const float plain = records_->programs[static_cast<size_t>(p)].values[static_cast<size_t>(i)];
      EXPECT_EQ(instance.get(static_cast<vst3::ParamID>(i)), hostValue(i, record.toNormalised(plain))) << p << " " << i;
    }
  }
}

// Ardour hands each value it sets both to the controller and to the next
// block's changes. Values moved, then a program chosen, then a control moved
// again, all before one block: the block ends where the controller's order
// left them, and sends every control back so that the host's follow.
TEST_F(Vst3AdapterTest, ValuesSetThroughTheControllerAndEchoedInTheBlockKeepTheirOrder) {
  Vst3Instance instance(vst3_);
  instance.start(44100.0, 64);
  std::vector<float> zero(64, 0.0f), left(64), right(64);
  auto set = [&](vst3::ParamID id, double value) {
    instance.set(id, value);
    instance.inputChanges.add(id, 0, value);
  };
  for (int position = 0; position < 6; ++position) set(kLp, position / 5.0);
  set(kPhase, 1.0);
  set(kProgram, 0.2);
  set(kHfGain, 0.9);
  instance.process(zero.data(), zero.data(), left.data(), right.data(), 64);
  const mpc::Program& program = records_->programs[1];
  EXPECT_EQ(instance.get(kLp), hostValue(kLp, records_->parameters[kLp].toNormalised(program.values[kLp])));
  EXPECT_EQ(instance.get(kPhase), hostValue(kPhase, records_->parameters[kPhase].toNormalised(program.values[kPhase])));
  EXPECT_EQ(instance.get(kHfGain), static_cast<double>(0.9f));
  EXPECT_EQ(instance.get(kProgram), 0.2);
  for (vst3::ParamID id : {vst3::ParamID{kLp}, vst3::ParamID{kPhase}, vst3::ParamID{kHfGain}, kProgram}) {
    EXPECT_EQ(instance.outputChanges.last(id), instance.get(id)) << id;
  }
  // A host that sets values through blocks alone: a later block with the
  // value the controller once took is no echo.
  instance.set(kHfGain, 0.5);
  instance.process(zero.data(), zero.data(), left.data(), right.data(), 64);
  instance.inputChanges.add(kHfGain, 0, 0.25);
  instance.process(zero.data(), zero.data(), left.data(), right.data(), 64);
  instance.inputChanges.add(kHfGain, 0, 0.5);
  instance.process(zero.data(), zero.data(), left.data(), right.data(), 64);
  EXPECT_EQ(instance.get(kHfGain), 0.5);
  // Points in a block for a program and a control at the same offset: the
  // program first.
  instance.inputChanges.add(kHfGain, 0, 0.75);
  instance.inputChanges.add(kProgram, 0, 0.6);
  instance.process(zero.data(), zero.data(), left.data(), right.data(), 64);
  EXPECT_EQ(instance.get(kHfGain), 0.75);
  EXPECT_EQ(instance.get(kProgram), 0.6);
}

// The state is the VST 2 chunk; each edition loads the other's.
TEST_F(Vst3AdapterTest, StateIsTheVst2ChunkAndLoadsBothWays) {
  testhost::HostInstance host(vst2_);
  host.open();
  host.dispatch(effSetProgram, 0, 4);
  host.setParameter(kHfGain, 0.3125f);
  host.setParameter(kPower, 0.0f);
  const std::vector<uint8_t> chunk = host.getChunk();

  Vst3Instance instance(vst3_);
  instance.set(kProgram, 0.8);
  instance.set(kHfGain, 0.3125);
  instance.set(kPower, 1.0);  // bypassed: Power off
  std::vector<uint8_t> state;
  ASSERT_EQ(instance.save(state), vst3::kResultOk);
  EXPECT_EQ(state, chunk);

  Vst3Instance fresh(vst3_);
  fresh.handler.restartFlags.clear();
  ASSERT_EQ(fresh.restore(chunk), vst3::kResultOk);
  EXPECT_TRUE(fresh.handler.restartFlags.empty());
  for (int i = 0; i < Vst3Instance::kNumParameters; ++i) {
    EXPECT_EQ(fresh.get(static_cast<vst3::ParamID>(i)), instance.get(static_cast<vst3::ParamID>(i))) << i;
  }
  testhost::HostInstance back(vst2_);
  back.open();
  ASSERT_EQ(back.setChunk(state), 1);
  EXPECT_EQ(back.getChunk(), chunk);

  // Bytes that are no state of ours are refused.
  EXPECT_EQ(fresh.restore({1, 2, 3}), vst3::kResultFalse);
  EXPECT_EQ(fresh.restore({}), vst3::kResultFalse);
}

// A state saved by the VST 3 edition, restored in the VST 2 and LV2 editions
// and saved again there, comes back byte for byte, and every edition sounds
// the same after restoring it.
TEST_F(Vst3AdapterTest, AStateTravelsThroughEveryEditionWithTheSoundUnchanged) {
  Vst3Instance source(vst3_);
  source.set(kProgram, 0.4);
  source.set(kHfGain, 0.8125);
  source.set(kHp, 0.4);
  std::vector<uint8_t> state;
  ASSERT_EQ(source.save(state), vst3::kResultOk);

  std::vector<uint8_t> fromLv2 = state;
#ifdef QUILLET_WITH_LV2
  lv2host::Lv2Library lv2;
  ASSERT_TRUE(lv2.isLoaded()) << lv2.error();
  lv2host::Lv2Instance viaLv2(lv2, 44100.0);
  ASSERT_EQ(viaLv2.restore(state), LV2_STATE_SUCCESS);
  ASSERT_EQ(viaLv2.save(fromLv2), LV2_STATE_SUCCESS);
  EXPECT_EQ(fromLv2, state);
#endif

  testhost::HostInstance vst2(vst2_);
  ASSERT_NE(vst2.open(), nullptr);
  ASSERT_EQ(vst2.setChunk(fromLv2), 1);
  EXPECT_EQ(vst2.getChunk(), state);

  Vst3Instance back(vst3_);
  ASSERT_EQ(back.restore(vst2.getChunk()), vst3::kResultOk);
  std::vector<uint8_t> again;
  back.save(again);
  EXPECT_EQ(again, state);

  vst2.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  vst2.dispatch(effSetBlockSize, 0, 256);
  vst2.dispatch(effMainsChanged, 0, 1);
  back.start(44100.0, 256);
  const auto nothing = [](int) {};
  const std::vector<float> vst2Sound =
      render(256, 20, nothing, [&](float** in, float** out, int32_t frames) { vst2.processReplacing(in, out, frames); });
  const std::vector<float> vst3Sound = render(256, 20, nothing, [&](float** in, float** out, int32_t frames) {
    back.process(in[0], in[1], out[0], out[1], frames);
  });
  EXPECT_TRUE(sameBits(vst3Sound, vst2Sound));
}

// Hosts save and restore in their own orders around the controls they show:
// a value set through the host's control is saved at once, before any block;
// a restore wins over values set before it, and a value set after it wins
// over the restore.
TEST_F(Vst3AdapterTest, WhatTheHostShowsIsWhatIsSavedInEveryOrder) {
  Vst3Instance instance(vst3_);
  instance.start(48000.0, 256);
  std::vector<uint8_t> before;
  instance.save(before);
  instance.set(kHfGain, 0.125);
  std::vector<uint8_t> after;
  instance.save(after);  // no block since the change
  Vst3Instance reloaded(vst3_);
  ASSERT_EQ(reloaded.restore(after), vst3::kResultOk);
  EXPECT_EQ(reloaded.get(kHfGain), 0.125);

  instance.set(kLmGain, 0.75);
  ASSERT_EQ(instance.restore(before), vst3::kResultOk);
  EXPECT_EQ(instance.get(kHfGain), hostValue(kHfGain, records_->parameters[kHfGain].toNormalised(0.0f)));
  EXPECT_EQ(instance.get(kLmGain), hostValue(kLmGain, records_->parameters[kLmGain].toNormalised(0.0f)));
  instance.set(kLmGain, 0.25);
  std::vector<uint8_t> last;
  instance.save(last);
  ASSERT_EQ(reloaded.restore(last), vst3::kResultOk);
  EXPECT_EQ(reloaded.get(kLmGain), 0.25);
  EXPECT_EQ(reloaded.get(kHfGain), instance.get(kHfGain));
}

}  // namespace
