// Everything the host asks through the dispatcher: lifecycle, texts, programs,
// the state chunk, MIDI input, pin and parameter properties, capabilities.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/effect_callbacks.h"
#include "shell/plugin.h"

namespace mpc {
namespace {

// Host buffer limits, in characters before the NUL.
constexpr size_t kProgramNameLimit = 24;
constexpr size_t kParameterTextLimit = 31;
constexpr size_t kEffectNameLimit = 32;
constexpr size_t kVendorTextLimit = 64;
constexpr size_t kPropertyLabelLimit = 63;
constexpr size_t kPropertyShortLabelLimit = 7;
constexpr intptr_t kVstVersion = 2400;
constexpr intptr_t kMidiChannels = 16;

bool validParameter(const Plugin& plugin, int32_t index) {
  return index >= 0 && index < plugin.numParameters();
}

intptr_t currentProgramName(const Plugin& plugin, void* ptr) {
  if (ptr == nullptr) return 0;
  char* text = static_cast<char*>(ptr);
  if (plugin.programs.empty()) {
    copyText(text, "Default", kProgramNameLimit);
  } else if (const int32_t current = plugin.currentProgram.load(std::memory_order_relaxed);
             current >= 0 && current < static_cast<int32_t>(plugin.programs.size())) {
    copyText(text, plugin.programs[static_cast<size_t>(current)].name.c_str(), kProgramNameLimit);
  } else {
    copyText(text, "", kProgramNameLimit);
  }
  return 0;
}

intptr_t programNameIndexed(const Plugin& plugin, int32_t index, void* ptr) {
  if (index < 0) return 0;
  const char* name = nullptr;
  if (plugin.programs.empty()) {
    if (index != 0) return 0;
    name = "Default";
  } else {
    if (index >= static_cast<int32_t>(plugin.programs.size())) return 0;
    name = plugin.programs[static_cast<size_t>(index)].name.c_str();
  }
  if (ptr != nullptr) copyText(static_cast<char*>(ptr), name, kProgramNameLimit);
  return 1;
}

intptr_t pinProperties(int32_t count, const char* stem, int32_t index, void* ptr) {
  if (index < 0 || ptr == nullptr || index >= count) return 0;
  auto* pin = static_cast<VstPinProperties*>(ptr);
  std::memset(pin, 0, sizeof *pin);
  // Formatted in full, then cut to the field's size.
  char text[32];
  std::snprintf(text, sizeof text, "%s %d", stem, index + 1);
  copyText(pin->label, text, sizeof pin->label - 1);
  std::snprintf(text, sizeof text, "%s%d", stem, index + 1);
  copyText(pin->shortLabel, text, sizeof pin->shortLabel - 1);
  const bool opensStereoPair = index % 2 == 0 && index + 1 < count;
  pin->flags = opensStereoPair ? kVstPinIsActive | kVstPinIsStereo : kVstPinIsActive;
  return 1;
}

// Positions of a Stepped or Choice parameter: its whole numbers between
// minimum and maximum, or its labels.
int32_t positionCount(const Parameter& parameter) {
  if (parameter.kind == ParameterKind::Choice) return static_cast<int32_t>(parameter.choices.size());
  const double span = std::fabs(std::trunc(static_cast<double>(parameter.maximum)) -
                               std::trunc(static_cast<double>(parameter.minimum)));
  // A range no float step could resolve (or no range at all) is left without steps.
  if (!(span < 16777216.0)) return 0;
  return static_cast<int32_t>(span) + 1;
}

intptr_t parameterProperties(const Plugin& plugin, int32_t index, void* ptr) {
  if (index < 0 || ptr == nullptr || index >= plugin.numParameters()) return 0;
  auto* properties = static_cast<VstParameterProperties*>(ptr);
  std::memset(properties, 0, sizeof *properties);
  const Parameter& parameter = plugin.parameters[static_cast<size_t>(index)];
  copyText(properties->label, parameter.name.c_str(), kPropertyLabelLimit);
  copyText(properties->shortLabel, parameter.name.c_str(), kPropertyShortLabelLimit);
  switch (parameter.kind) {
    case ParameterKind::Stepped:
    case ParameterKind::Choice: {
      // Hosts build their control from these fields. Ardour and MusE take an
      // integer range as the control's own range and pass its values to
      // setParameter unchanged, which clamps everything above 1; Carla keeps
      // 0..1 but steps by stepInteger. A float step of one position keeps the
      // control at 0..1 everywhere and lands exactly on every position.
      const int32_t positions = positionCount(parameter);
      if (positions < 2) break;
      const float step = 1.0f / static_cast<float>(positions - 1);
      properties->flags = kVstParameterUsesFloatStep;
      properties->stepFloat = step;
      properties->smallStepFloat = step;
      properties->largeStepFloat = step;
      break;
    }
    case ParameterKind::Switch:
      properties->flags = kVstParameterIsSwitch;
      break;
    case ParameterKind::Continuous:
      break;
  }
  return 1;
}

intptr_t canDo(const Plugin& plugin, const char* query) {
  if (query == nullptr) return 0;
  const auto is = [query](const char* text) { return std::strcmp(query, text) == 0; };
  if (is("receiveVstEvents") || is("receiveVstMidiEvent")) {
    return plugin.isSynth || plugin.receivesMidi ? 1 : -1;
  }
  if (is("sendVstEvents") || is("sendVstMidiEvent")) return plugin.sendsMidi ? 1 : -1;
  if (is("receiveVstTimeInfo")) return 1;
  if (is("bypass") || is("offline")) return -1;
  return 0;
}

intptr_t dispatch(AEffect* effect, Plugin& plugin, int32_t opcode, int32_t index, intptr_t value,
                  void* ptr, float opt) {
  switch (opcode) {
    case effClose:
      delete &plugin;
      std::free(effect);
      return 0;
    case effSetProgram:
      plugin.selectProgram(static_cast<int32_t>(value));
      return 0;
    case effGetProgram:
      return plugin.currentProgram.load(std::memory_order_relaxed);
    case effGetProgramName:
      return currentProgramName(plugin, ptr);
    case effGetParamLabel:
      if (!validParameter(plugin, index)) return 0;
      if (ptr != nullptr) {
        copyText(static_cast<char*>(ptr), plugin.parameters[static_cast<size_t>(index)].unit.c_str(),
                 kParameterTextLimit);
      }
      return 0;
    case effGetParamDisplay: {
      if (!validParameter(plugin, index)) return 0;
      const std::string text = plugin.parameterText(index);
      if (ptr != nullptr) copyText(static_cast<char*>(ptr), text.c_str(), kParameterTextLimit);
      return 0;
    }
    case effGetParamName:
      if (!validParameter(plugin, index)) return 0;
      if (ptr != nullptr) {
        copyText(static_cast<char*>(ptr), plugin.parameters[static_cast<size_t>(index)].name.c_str(),
                 kParameterTextLimit);
      }
      return 0;
    case effSetSampleRate:
      plugin.sampleRate = static_cast<double>(opt);
      plugin.prepared = false;
      return 0;
    case effSetBlockSize:
      plugin.maxBlockSize = static_cast<int32_t>(value);
      plugin.prepared = false;
      return 0;
    case effMainsChanged:
      if (value != 0) plugin.resume();
      return 0;
    case effGetChunk: {
      if (ptr == nullptr) return 0;
      const StateChunk chunk = plugin.saveState();
      *static_cast<const void**>(ptr) = chunk.data;
      return static_cast<intptr_t>(chunk.size);
    }
    case effSetChunk:
      // The length is a signed integer from the host; a negative one would
      // turn into an enormous size and let the reader run off the buffer.
      if (value < 0) return 0;
      return plugin.loadState(static_cast<const uint8_t*>(ptr), static_cast<size_t>(value)) ? 1 : 0;
    case effProcessEvents:
      plugin.queueMidiEvents(static_cast<const VstEvents*>(ptr));
      return 1;
    case effCanBeAutomated:
      if (!validParameter(plugin, index)) return 0;
      return plugin.parameters[static_cast<size_t>(index)].automatable ? 1 : 0;
    case effString2Parameter:
      return plugin.setParameterFromText(index, static_cast<const char*>(ptr)) ? 1 : 0;
    case effGetProgramNameIndexed:
      return programNameIndexed(plugin, index, ptr);
    case effGetInputProperties:
      return pinProperties(plugin.numInputs, "In", index, ptr);
    case effGetOutputProperties:
      return pinProperties(plugin.numOutputs, "Out", index, ptr);
    case effGetPlugCategory:
      return plugin.isSynth ? kPlugCategSynth : kPlugCategEffect;
    case effGetEffectName:
      if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.effectName, kEffectNameLimit);
      return 1;
    case effGetVendorString:
      if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.vendorName, kVendorTextLimit);
      return 1;
    case effGetProductString:
      if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.effectName, kVendorTextLimit);
      return 1;
    case effGetVendorVersion:
      return plugin.version;
    case effCanDo:
      return canDo(plugin, static_cast<const char*>(ptr));
    case effGetTailSize:
      return plugin.tailSize;
    case effGetParameterProperties:
      return parameterProperties(plugin, index, ptr);
    case effGetVstVersion:
      return kVstVersion;
    case effSetProcessPrecision:
      return value == kVstProcessPrecision32 ? 1 : 0;
    case effGetNumMidiInputChannels:
      return plugin.isSynth || plugin.receivesMidi ? kMidiChannels : 0;
    case effGetNumMidiOutputChannels:
      return plugin.sendsMidi ? kMidiChannels : 0;
    default:
      return 0;
  }
}

}  // namespace

void copyText(char* destination, const char* source, size_t limit) {
  if (destination == nullptr) return;
  size_t length = 0;
  if (source != nullptr) {
    while (length < limit && source[length] != '\0') ++length;
    std::memcpy(destination, source, length);
  }
  destination[length] = '\0';
}

intptr_t effectDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                          float opt) {
  Plugin* plugin = effect != nullptr ? static_cast<Plugin*>(effect->object) : nullptr;
  if (plugin == nullptr) return 0;
  // Texts and the state chunk build strings and buffers; should memory run
  // out there, the host gets a refusal instead of an exception in its frames.
  try {
    return dispatch(effect, *plugin, opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

}  // namespace mpc
