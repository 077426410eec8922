// The dispatcher's answers, as a host sees them through the built plug-in.
#include <cstring>
#include <string>

#include "tests/shell/host_fixture.h"

namespace {

struct FixedAnswer {
  int32_t opcode;
  intptr_t value;
  intptr_t expected;
};

}  // namespace

TEST_F(PluginTest, FixedAnswers) {
  const FixedAnswer cases[] = {
      {effOpen, 0, 0},
      {effGetProgram, 0, 0},
      {effGetPlugCategory, 0, kPlugCategEffect},
      {effGetVendorVersion, 0, 1002},
      {effGetTailSize, 0, 44100},
      {effGetVstVersion, 0, 2400},
      {effSetProcessPrecision, kVstProcessPrecision32, 1},
      {effSetProcessPrecision, kVstProcessPrecision64, 0},
      {effGetNumMidiInputChannels, 0, 0},
      {effGetNumMidiOutputChannels, 0, 0},
      {effSetProgramName, 0, 0},
      {effEditGetRect, 0, 0},
      {effEditOpen, 0, 0},
      {effSetSpeakerArrangement, 0, 0},
      {effSetBypass, 1, 0},
      {effVendorSpecific, 0, 0},
      {80, 0, 0},
      {-1, 0, 0},
      {effMainsChanged, 0, 0},
      {effProcessEvents, 0, 1},  // null event list
  };
  for (const FixedAnswer& c : cases) {
    EXPECT_EQ(host.dispatch(c.opcode, 0, c.value), c.expected) << "opcode " << c.opcode;
  }
}

TEST_F(PluginTest, AnyOpcodeWithoutObjectAnswersZero) {
  void* object = host.effect()->object;
  host.effect()->object = nullptr;
  char buffer[64] = "untouched";
  for (int32_t opcode = 0; opcode <= 80; ++opcode) {
    if (opcode == effGetChunk || opcode == effSetChunk) continue;  // buffer is not a chunk
    EXPECT_EQ(host.dispatch(opcode, 0, 0, buffer), 0) << opcode;
  }
  EXPECT_STREQ(buffer, "untouched");
  host.setParameter(0, 0.1f);
  EXPECT_EQ(host.getParameter(0), 0.0f);
  host.effect()->object = object;
  EXPECT_EQ(host.getParameter(0), 0.5f);
}

TEST_F(PluginTest, NameTexts) {
  EXPECT_EQ(host.text(effGetEffectName), "Model Quillet EQ");
  EXPECT_EQ(host.text(effGetVendorString), "Lantern Audio");
  EXPECT_EQ(host.text(effGetProductString), "Model Quillet EQ");
  EXPECT_EQ(host.dispatch(effGetEffectName, 0, 0, nullptr), 1);
  EXPECT_EQ(host.dispatch(effGetVendorString, 0, 0, nullptr), 1);
  EXPECT_EQ(host.dispatch(effGetProductString, 0, 0, nullptr), 1);
  EXPECT_EQ(host.text(effGetParamName, 2), "HP Filter");
  EXPECT_EQ(host.text(effGetParamLabel, 0), "dB");
  EXPECT_EQ(host.text(effGetParamLabel, 2), "");
  EXPECT_EQ(host.text(effGetParamDisplay, 3), "Off");
}

TEST_F(PluginTest, BadParameterIndexLeavesTheBufferAlone) {
  for (int32_t opcode : {effGetParamLabel, effGetParamDisplay, effGetParamName, effCanBeAutomated}) {
    for (int32_t index : {-1, 21}) {
      char buffer[8] = "keep";
      EXPECT_EQ(host.dispatch(opcode, index, 0, buffer), 0);
      EXPECT_STREQ(buffer, "keep") << opcode << " " << index;
    }
  }
  EXPECT_EQ(host.dispatch(effCanBeAutomated, 19), 1);
  EXPECT_EQ(host.dispatch(effGetParamDisplay, 0, 0, nullptr), 0);  // computed, nothing written
}

TEST_F(PluginTest, ProgramsAndNames) {
  EXPECT_EQ(host.text(effGetProgramName), "Flat");
  host.dispatch(effSetProgram, 0, 3);
  EXPECT_EQ(host.dispatch(effGetProgram), 3);
  EXPECT_EQ(host.text(effGetProgramName), "Snare Crack");
  for (intptr_t bad : {intptr_t{6}, intptr_t{-1}}) {
    host.dispatch(effSetProgram, 0, bad);
    EXPECT_EQ(host.dispatch(effGetProgram), 3);
  }
  const char* names[] = {"Flat", "Air & Weight", "Vocal Presence", "Snare Crack", "Kick Thump", "Telephone"};
  for (int32_t i = 0; i < 6; ++i) {
    char buffer[32] = {};
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, i, 0, buffer), 1);
    EXPECT_STREQ(buffer, names[i]);
  }
  char buffer[32] = "keep";
  EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 6, 0, buffer), 0);
  EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, -1, 0, buffer), 0);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 5, 0, nullptr), 1);
}

TEST_F(PluginTest, TelephoneStoresItsNormalisedValues) {
  host.dispatch(effSetProgram, 0, 5);
  EXPECT_EQ(host.getParameter(2), 1.0f);
  EXPECT_EQ(host.getParameter(3), 0.0f);
  EXPECT_FLOAT_EQ(host.getParameter(7), 0.3f);
  EXPECT_EQ(host.getParameter(19), 0.0f);
  host.setParameter(0, 0.9f);
  host.dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(host.getParameter(0), 0.5f);
  EXPECT_EQ(host.text(effGetParamDisplay, 0), "0.0");
}

TEST_F(PluginTest, PinProperties) {
  struct Pin {
    int32_t opcode;
    int32_t index;
    const char* label;
    const char* shortLabel;
    int32_t flags;
  };
  const Pin pins[] = {
      {effGetInputProperties, 0, "In 1", "In1", 3},
      {effGetInputProperties, 1, "In 2", "In2", 1},
      {effGetOutputProperties, 0, "Out 1", "Out1", 3},
      {effGetOutputProperties, 1, "Out 2", "Out2", 1},
  };
  for (const Pin& pin : pins) {
    VstPinProperties properties;
    std::memset(&properties, 0xAB, sizeof properties);
    ASSERT_EQ(host.dispatch(pin.opcode, pin.index, 0, &properties), 1);
    EXPECT_STREQ(properties.label, pin.label);
    EXPECT_STREQ(properties.shortLabel, pin.shortLabel);
    EXPECT_EQ(properties.flags, pin.flags);
    EXPECT_EQ(properties.arrangementType, 0);
    for (char byte : properties.future) EXPECT_EQ(byte, 0);
  }
  VstPinProperties properties{};
  EXPECT_EQ(host.dispatch(effGetInputProperties, 2, 0, &properties), 0);
  EXPECT_EQ(host.dispatch(effGetOutputProperties, -1, 0, &properties), 0);
  EXPECT_EQ(host.dispatch(effGetInputProperties, 0, 0, nullptr), 0);
}

TEST_F(PluginTest, ParameterProperties) {
  VstParameterProperties properties;
  std::memset(&properties, 0xAB, sizeof properties);
  ASSERT_EQ(host.dispatch(effGetParameterProperties, 1, 0, &properties), 1);  // EQ In, a switch
  EXPECT_EQ(properties.flags, kVstParameterIsSwitch);
  EXPECT_STREQ(properties.label, "EQ In");
  EXPECT_STREQ(properties.shortLabel, "EQ In");
  EXPECT_EQ(properties.stepFloat, 0.0f);
  EXPECT_EQ(properties.minInteger, 0);

  ASSERT_EQ(host.dispatch(effGetParameterProperties, 2, 0, &properties), 1);  // HP Filter, 6 choices
  EXPECT_EQ(properties.flags, 10);
  EXPECT_EQ(properties.minInteger, 0);
  EXPECT_EQ(properties.maxInteger, 5);
  EXPECT_EQ(properties.stepInteger, 1);
  EXPECT_EQ(properties.largeStepInteger, 1);
  EXPECT_STREQ(properties.shortLabel, "HP Filt");
  EXPECT_EQ(properties.displayIndex, 0);
  EXPECT_EQ(properties.category, 0);

  ASSERT_EQ(host.dispatch(effGetParameterProperties, 0, 0, &properties), 1);  // Output, continuous
  EXPECT_EQ(properties.flags, 0);
  EXPECT_EQ(properties.maxInteger, 0);
  EXPECT_STREQ(properties.label, "Output");

  EXPECT_EQ(host.dispatch(effGetParameterProperties, 21, 0, &properties), 0);
  EXPECT_EQ(host.dispatch(effGetParameterProperties, -1, 0, &properties), 0);
  EXPECT_EQ(host.dispatch(effGetParameterProperties, 0, 0, nullptr), 0);
}

TEST_F(PluginTest, CapabilityAnswers) {
  struct Query {
    const char* text;
    intptr_t answer;
  };
  const Query queries[] = {
      {"receiveVstEvents", -1}, {"receiveVstMidiEvent", -1}, {"sendVstEvents", -1},
      {"sendVstMidiEvent", -1}, {"receiveVstTimeInfo", 1},   {"bypass", -1},
      {"offline", -1},          {"sendVstTimeInfo", 0},      {"ReceiveVstTimeInfo", 0},
      {"", 0},
  };
  for (const Query& query : queries) {
    EXPECT_EQ(host.dispatch(effCanDo, 0, 0, const_cast<char*>(query.text)), query.answer) << query.text;
  }
  EXPECT_EQ(host.dispatch(effCanDo, 0, 0, nullptr), 0);
}

TEST_F(PluginTest, TypedTextSetsPlainValues) {
  struct Typed {
    int32_t index;
    const char* text;
    intptr_t answer;
    const char* display;  // afterwards
  };
  const Typed cases[] = {
      {0, "3.5", 1, "3.5"},
      {0, "  -2dB", 1, "-2.0"},
      {0, "+40", 1, "12.0"},  // clamped into range
      {0, "Off", 0, "12.0"},
      {0, "", 0, "12.0"},
      {0, "nan", 0, "12.0"},  // not a number: refused, value kept
      {0, "-inf", 1, "-12.0"},
      {3, "12 kHz", 1, "12 kHz"},
      {3, "12 KHZ", 0, "12 kHz"},
      {3, "12 kHz ", 0, "12 kHz"},
      {2, "270 Hz", 1, "270 Hz"},
      {10, "270 Hz", 1, "270 Hz"},
      {21, "1", 0, nullptr},
      {-1, "1", 0, nullptr},
  };
  for (const Typed& c : cases) {
    EXPECT_EQ(host.dispatch(effString2Parameter, c.index, 0, const_cast<char*>(c.text)), c.answer)
        << c.index << " '" << c.text << "'";
    if (c.display != nullptr) {
      EXPECT_EQ(host.text(effGetParamDisplay, c.index), c.display) << c.text;
    }
  }
  EXPECT_EQ(host.getParameter(2), 1.0f);   // "270 Hz" is index 5 of HP Filter ...
  EXPECT_FLOAT_EQ(host.getParameter(10), 0.2f);  // ... and index 2 of LM Freq
  EXPECT_EQ(host.dispatch(effString2Parameter, 0, 0, nullptr), 0);
}
