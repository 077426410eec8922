// The dispatcher's answers, as a host sees them through the built plug-in.
#include <cstring>
#include <string>
#include <vector>

#include "tests/shell/host_fixture.h"

namespace {

// Sends opcodes to the dispatcher through the fixture's host and compares return values, texts and
// filled structures with tables of expected answers. Each test has its own plug-in instance, but
// the rows within a test share it, so a program or value set by one row is still there for the
// next. The longest path joins several opcodes: parameter properties become a host's control, the
// control's steps go to setParameter, and the display text tells which position was reached.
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
  // Once the field is cleared this is the test's only way back to the instance, which is needed
  // again below.
  void* object = host.effect()->object;
  host.effect()->object = nullptr;
  char buffer[64] = "untouched";
  // The range takes in effClose too. It must leave the detached instance alone, since that
  // instance has to answer again at the end.
  for (int32_t opcode = 0; opcode <= 80; ++opcode) {
    if (opcode == effGetChunk || opcode == effSetChunk) continue;  // buffer is not a chunk
    EXPECT_EQ(host.dispatch(opcode, 0, 0, buffer), 0) << opcode;
  }
  EXPECT_STREQ(buffer, "untouched");
  // This write has nowhere to go: after the object is put back, Output still reads its default
  // 0.5, not 0.1.
  host.setParameter(0, 0.1f);
  EXPECT_EQ(host.getParameter(0), 0.0f);
  host.effect()->object = object;
  EXPECT_EQ(host.getParameter(0), 0.5f);
}

TEST_F(PluginTest, NameTexts) {
  EXPECT_EQ(host.text(effGetEffectName), "Model Quillet EQ");
  EXPECT_EQ(host.text(effGetVendorString), "Lantern Audio");
  EXPECT_EQ(host.text(effGetProductString), "Model Quillet EQ");
  // Without a buffer the name opcodes still answer 1, unlike effGetParamDisplay, which answers 0
  // for a null buffer.
  EXPECT_EQ(host.dispatch(effGetEffectName, 0, 0, nullptr), 1);
  EXPECT_EQ(host.dispatch(effGetVendorString, 0, 0, nullptr), 1);
  EXPECT_EQ(host.dispatch(effGetProductString, 0, 0, nullptr), 1);
  EXPECT_EQ(host.text(effGetParamName, 2), "HP Filter");
  EXPECT_EQ(host.text(effGetParamLabel, 0), "dB");
  // A choice has no separate unit, because its display texts carry their own, as in "27 Hz".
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
  // Programs run from 0 to 5. A number outside is ignored, not clamped to the nearest program, so
  // 3 stays chosen. Both values are spelt intptr_t because the braced list needs a single type.
  for (intptr_t bad : {intptr_t{6}, intptr_t{-1}}) {
    host.dispatch(effSetProgram, 0, bad);
    EXPECT_EQ(host.dispatch(effGetProgram), 3);
  }
  const char* names[] = {"Flat", "Air & Weight", "Vocal Presence", "Snare Crack", "Kick Thump", "Telephone"};
  for (int32_t i = 0; i < 6; ++i) {
    char buffer[32] = {};
    // The name query takes the program number as the index argument, while effSetProgram takes it
    // as the value.
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, i, 0, buffer), 1);
    EXPECT_STREQ(buffer, names[i]);
  }
  char buffer[32] = "keep";
  EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 6, 0, buffer), 0);
  EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, -1, 0, buffer), 0);
  EXPECT_STREQ(buffer, "keep");
  // The answer tells whether the program exists, so a valid index gives 1 even with no buffer to
  // fill.
  EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 5, 0, nullptr), 1);
}

TEST_F(PluginTest, TelephoneStoresItsNormalisedValues) {
  host.dispatch(effSetProgram, 0, 5);
  // Stored values are position over last position: 5/5 for HP Filter, 0/5 for the parameter at
  // index 3, and 3/10 at index 7, which is "2.2 kHz".
  EXPECT_EQ(host.getParameter(2), 1.0f);
  EXPECT_EQ(host.getParameter(3), 0.0f);
  EXPECT_FLOAT_EQ(host.getParameter(7), 0.3f);
  EXPECT_EQ(host.getParameter(19), 0.0f);
  // An edit lasts only until the next program is chosen: program 0 brings Output back to 0.5,
  // shown as 0.0 dB.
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
    // The fill makes a field the plug-in fails to write stand out. The zeros expected below must
    // therefore have been written by the call.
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

  // The structure still holds the answer for EQ In, so flags of 0 also show that the switch flag
  // was overwritten.
  ASSERT_EQ(host.dispatch(effGetParameterProperties, 0, 0, &properties), 1);  // Output, continuous
  EXPECT_EQ(properties.flags, 0);
  EXPECT_EQ(properties.stepFloat, 0.0f);
  EXPECT_STREQ(properties.label, "Output");

  // Choice parameters: one float step per position, nothing in the integer
  // fields, whatever the buffer held before.
  struct Choice {
    int32_t index;
    const char* shortLabel;
    float step;
  };
  // The step is 1 / (positions - 1): six positions give 0.2, two give 1.0 and eleven give 0.1.
  // Short labels are cut to seven characters, as "HP Filter" to "HP Filt".
  const Choice choices[] = {{2, "HP Filt", 0.2f}, {6, "HF Shap", 1.0f}, {7, "HM Freq", 0.1f}};
  for (const Choice& choice : choices) {
    std::memset(&properties, 0xAB, sizeof properties);
    ASSERT_EQ(host.dispatch(effGetParameterProperties, choice.index, 0, &properties), 1);
    EXPECT_EQ(properties.flags, kVstParameterUsesFloatStep) << choice.index;
    EXPECT_EQ(properties.stepFloat, choice.step) << choice.index;
    EXPECT_EQ(properties.smallStepFloat, choice.step) << choice.index;
    EXPECT_EQ(properties.largeStepFloat, choice.step) << choice.index;
    EXPECT_EQ(properties.minInteger, 0);
    EXPECT_EQ(properties.maxInteger, 0);
    EXPECT_EQ(properties.stepInteger, 0);
    EXPECT_EQ(properties.largeStepInteger, 0);
    EXPECT_STREQ(properties.shortLabel, choice.shortLabel);
    EXPECT_EQ(properties.displayIndex, 0);
    EXPECT_EQ(properties.category, 0);
  }

  EXPECT_EQ(host.dispatch(effGetParameterProperties, 21, 0, &properties), 0);
  EXPECT_EQ(host.dispatch(effGetParameterProperties, -1, 0, &properties), 0);
  EXPECT_EQ(host.dispatch(effGetParameterProperties, 0, 0, nullptr), 0);
}

namespace {

// A host's generic control for a parameter: its range and step, built from
// the properties the way the host reads them.
struct HostControl {
  double lower = 0.0;
  double upper = 1.0;
  // Stays 0 when no step flag is set, which means a control without steps.
  double step = 0.0;
};

// Ardour and MusE: an integer range when flagged replaces 0..1; the step is
// the integer one when flagged, else the float one.
HostControl ardourControl(const VstParameterProperties& p) {
  // HP Filter, for example, sets only the float step flag, so its range stays 0..1 and its step
  // becomes 0.2.
  HostControl control;
  if ((p.flags & kVstParameterUsesIntegerMinMax) != 0) {
    control.lower = p.minInteger;
    control.upper = p.maxInteger;
  }
  if ((p.flags & kVstParameterUsesIntStep) != 0) {
    control.step = p.stepInteger;
  } else if ((p.flags & kVstParameterUsesFloatStep) != 0) {
    control.step = p.stepFloat;
  }
  return control;
}

// Carla: always 0..1, stepped by whichever step is flagged.
HostControl carlaControl(const VstParameterProperties& p) {
  // Only the step is kept from the other host's reading. An integer range of 0..5 with step 1
  // would here reach just 0 and 1, so properties in integer units could not pass for both hosts.
  HostControl control = ardourControl(p);
  control.lower = 0.0;
  control.upper = 1.0;
  return control;
}

// The texts stand in order of position, from value 0 up to value 1. The walk below compares the
// whole list, so order counts as well as content.
struct ChoiceParameter {
  int32_t index;
  std::vector<std::string> texts;
};

// Most lists open with "Off", but index 3 ends with it. A new entry here also changes the count of
// walks expected at the end of the test.
const ChoiceParameter kChoiceParameters[] = {
    {2, {"Off", "27 Hz", "47 Hz", "82 Hz", "150 Hz", "270 Hz"}},
    {3, {"3.9 kHz", "5.6 kHz", "8.2 kHz", "12 kHz", "18 kHz", "Off"}},
    {4, {"Off", "3.3 kHz", "4.7 kHz", "6.8 kHz", "10 kHz", "15 kHz"}},
    {6, {"Shelf", "Bell"}},
    {7, {"Off", "1.5 kHz", "1.8 kHz", "2.2 kHz", "2.7 kHz", "3.3 kHz", "3.9 kHz", "4.7 kHz", "5.6 kHz",
         "6.8 kHz", "8.2 kHz"}},
    {10, {"Off", "220 Hz", "270 Hz", "330 Hz", "390 Hz", "470 Hz", "560 Hz", "680 Hz", "820 Hz", "1.0 kHz",
          "1.2 kHz"}},
    {13, {"Off", "33 Hz", "56 Hz", "100 Hz", "180 Hz", "330 Hz"}},
    {15, {"Shelf", "Peak"}},
};

}  // namespace

// Every position of every choice parameter can be reached with the host's own
// control: stepping from the lower end to the upper one, the value passed to
// setParameter unchanged, shows each position's text once, in order. The
// steps are taken as a host may compute them: multiplied out, or added up in
// single and in double precision.
TEST_F(PluginTest, HostControlsReachEveryPosition) {
  struct Host {
    const char* name;
    HostControl (*control)(const VstParameterProperties&);
  };
  const Host hosts[] = {{"Ardour and MusE", ardourControl}, {"Carla", carlaControl}};
  enum class Stepping { Multiplied, AddedInFloat, AddedInDouble };
  int walked = 0;
  for (const Host& h : hosts) {
    for (const ChoiceParameter& parameter : kChoiceParameters) {
      VstParameterProperties properties{};
      ASSERT_EQ(host.dispatch(effGetParameterProperties, parameter.index, 0, &properties), 1);
      const HostControl control = h.control(properties);
      EXPECT_EQ(control.lower, 0.0) << h.name << ", parameter " << parameter.index;
      EXPECT_EQ(control.upper, 1.0) << h.name << ", parameter " << parameter.index;
      // This has to stop the test, because with a step of 0 the loop below would never end.
      ASSERT_GT(control.step, 0.0) << h.name << ", parameter " << parameter.index;
      for (Stepping stepping : {Stepping::Multiplied, Stepping::AddedInFloat, Stepping::AddedInDouble}) {
        std::vector<std::string> seen;
        float single = static_cast<float>(control.lower);
        double twice = control.lower;
        // The small margin keeps the last position. 0.1f is slightly more than 0.1 as a double, so
        // ten steps come to about 1.000000015 and would miss a strict limit of 1. The multiplied
        // value sets the number of steps for all three ways of stepping.
        for (int k = 0; control.lower + k * control.step <= control.upper + 1e-6; ++k) {
          double value = control.lower + k * control.step;
          // Rounding errors pile up here: ten additions of 0.1f give about 1.0000001, which must
          // still show the last text.
          if (stepping == Stepping::AddedInFloat) value = single;
          if (stepping == Stepping::AddedInDouble) value = twice;
          host.setParameter(parameter.index, static_cast<float>(value));
          const std::string text = host.text(effGetParamDisplay, parameter.index);
          // Only a change of text is recorded. A skipped position leaves a gap in the list, and a
          // step back adds an extra entry, so both fail the comparison.
          if (seen.empty() || seen.back() != text) seen.push_back(text);
          single += static_cast<float>(control.step);
          twice += control.step;
        }
        EXPECT_EQ(seen, parameter.texts) << h.name << ", parameter " << parameter.index << ", stepping "
                                         << static_cast<int>(stepping);
        ++walked;
      }
    }
  }
  // Two hosts, eight parameters and three ways of stepping make 48 walks. The count fails if a
  // table shrinks and the loops quietly cover less.
  EXPECT_EQ(walked, 2 * 8 * 3);
}

TEST_F(PluginTest, CapabilityAnswers) {
  struct Query {
    const char* text;
    intptr_t answer;
  };
  // In the VST convention 1 means yes, -1 means no and 0 means not known. Matching is
  // case-sensitive, so "ReceiveVstTimeInfo" counts as unknown.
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
  // The rows build on each other: after a refusal the display still shows what the last accepted
  // row left. Output reads a leading number and tolerates a unit after it, whereas a choice needs
  // the exact text, including case and no trailing space. Infinity is clamped like any number too
  // large, but nan is refused.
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
    // Rows with an index outside 0 to 20 have no display to compare.
    if (c.display != nullptr) {
      EXPECT_EQ(host.text(effGetParamDisplay, c.index), c.display) << c.text;
    }
  }
  // The same text gives different values because each parameter searches its own list: position 5
  // of 5 is 1.0, position 2 of 10 is 0.2.
  EXPECT_EQ(host.getParameter(2), 1.0f);   // "270 Hz" is index 5 of HP Filter ...
  EXPECT_FLOAT_EQ(host.getParameter(10), 0.2f);  // ... and index 2 of LM Freq
  EXPECT_EQ(host.dispatch(effString2Parameter, 0, 0, nullptr), 0);
}
