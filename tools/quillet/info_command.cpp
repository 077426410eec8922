/*
 * Loads a plug-in, applies the settings given and prints a report on it as text. runInfo settles
 * which plug-in is meant and turns failures into exit codes; printInfo then writes the sections in
 * a fixed order. Part of the report is read straight from the AEffect record, the rest is asked
 * for through the host's dispatch calls, with small helpers that turn codes, flag bits and
 * property structures into words. Settings are applied before printing, so the values shown are
 * those after the change.
 */
#include "tools/quillet/info_command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/quillet/commands.h"
#include "tools/quillet/plugin_settings.h"
#include "tools/quillet/rate_support.h"

namespace quillet_cli {
namespace {

// Reads the number as four characters, highest byte first: 0x41424344 gives "ABCD". Bytes outside
// printable ASCII become dots, so that control characters can't upset the terminal or the layout.
std::string fourCharacters(int32_t value) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // The shift is done on an unsigned value, so a negative number brings no sign bits down with
    // it.
    const char c = static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '.';
  }
  return text;
}

// Bits that are not in the table add no name, so "none" can stand beside a nonzero number; the
// caller prints the raw value as well.
std::string flagNames(int32_t flags) {
  struct Flag {
    int32_t bit;
    const char* name;
  };
  const Flag known[] = {{effFlagsHasEditor, "HasEditor"},       {effFlagsCanReplacing, "CanReplacing"},
                        {effFlagsProgramChunks, "ProgramChunks"}, {effFlagsIsSynth, "IsSynth"},
                        {effFlagsNoSoundInStop, "NoSoundInStop"}, {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
  std::string text;
  for (const Flag& flag : known) {
    if ((flags & flag.bit) == 0) continue;
    if (!text.empty()) text += ' ';
    text += flag.name;
  }
  return text.empty() ? "none" : text;
}

// Describes one parameter on one line. Whether it can be automated is asked separately, so that
// much is known even when the plug-in gives no property record and the function returns early.
std::string parameterProperties(const PluginHost& host, int32_t index) {
  std::string text = host.dispatch(effCanBeAutomated, index) != 0 ? "automatable" : "fixed";
  VstParameterProperties properties;
  // Cleared first, so fields that the plug-in leaves alone read as zero and their flags as unset.
  std::memset(&properties, 0, sizeof properties);
  if (host.dispatch(effGetParameterProperties, index, 0, &properties) == 0) return text;
  if ((properties.flags & kVstParameterIsSwitch) != 0) text += ", switch";
  if ((properties.flags & kVstParameterUsesIntegerMinMax) != 0) {
    text += ", integer " + std::to_string(properties.minInteger) + ".." +
            std::to_string(properties.maxInteger);
  }
  if ((properties.flags & kVstParameterUsesIntStep) != 0) {
    // No comma here, so that the step reads on from the range, as in "automatable, integer 0..4
    // step 1".
    text += " step " + std::to_string(properties.stepInteger);
  }
  if ((properties.flags & kVstParameterUsesFloatStep) != 0) {
    char step[32];
    std::snprintf(step, sizeof step, "%.6g", static_cast<double>(properties.stepFloat));
    text += std::string(", step ") + step;
  }
  return text;
}

// The opcode decides whether inputs or outputs are listed. A pin for which the plug-in answers 0
// is left out, so fewer than count lines may appear.
void printPins(const PluginHost& host, int32_t opcode, int32_t count, std::FILE* out) {
  for (int32_t i = 0; i < count; ++i) {
    VstPinProperties pin;
    std::memset(&pin, 0, sizeof pin);
    if (host.dispatch(opcode, i, 0, &pin) == 0) continue;
    std::fprintf(out, "  %-6s %-5s flags %d%s\n", pin.label, pin.shortLabel, pin.flags,
                 (pin.flags & kVstPinIsStereo) != 0 ? " (opens a stereo pair)" : "");
  }
}

}  // namespace

// Writes the whole report to out. The plug-in must be loaded, since the record is read without a
// check for null. Besides reading, it sends the plug-in precision requests, so it is more than a
// plain dump of fields.
void printInfo(const PluginHost& host, const char* path, std::FILE* out) {
  const AEffect* e = host.effect();
  std::fprintf(out, "Plug-in   %s\n", path);
  std::fprintf(out, "Name      %s\n", host.text(effGetEffectName).c_str());
  std::fprintf(out, "Vendor    %s\n", host.text(effGetVendorString).c_str());
  std::fprintf(out, "Product   %s\n", host.text(effGetProductString).c_str());
  std::fprintf(out, "\nAEffect record (%zu bytes)\n", sizeof(AEffect));
  std::fprintf(out, "  magic          0x%08X '%s'\n", static_cast<unsigned>(e->magic), fourCharacters(e->magic).c_str());
  std::fprintf(out, "  uniqueID       0x%08X '%s'\n", static_cast<unsigned>(e->uniqueID), fourCharacters(e->uniqueID).c_str());
  std::fprintf(out, "  version        %d\n", e->version);
  std::fprintf(out, "  flags          %d (%s)\n", e->flags, flagNames(e->flags).c_str());
  std::fprintf(out, "  numPrograms    %d\n", e->numPrograms);
  std::fprintf(out, "  numParams      %d\n", e->numParams);
  std::fprintf(out, "  numInputs      %d\n", e->numInputs);
  std::fprintf(out, "  numOutputs     %d\n", e->numOutputs);
  std::fprintf(out, "  initialDelay   %d\n", e->initialDelay);
  std::fprintf(out, "  ioRatio        %g\n", static_cast<double>(e->ioRatio));
  std::fprintf(out, "  process %s, processReplacing %s, processDoubleReplacing %s\n",
               e->process != nullptr ? "set" : "null", e->processReplacing != nullptr ? "set" : "null",
               e->processDoubleReplacing != nullptr ? "set" : "null");

  std::fprintf(out, "\nHost queries\n");
  const intptr_t category = host.dispatch(effGetPlugCategory);
  std::fprintf(out, "  category       %ld (%s)\n", static_cast<long>(category),
               category == kPlugCategEffect ? "effect" : category == kPlugCategSynth ? "instrument" : "other");
  std::fprintf(out, "  VST version    %ld\n", static_cast<long>(host.dispatch(effGetVstVersion)));
  std::fprintf(out, "  vendor version %ld\n", static_cast<long>(host.dispatch(effGetVendorVersion)));
  std::fprintf(out, "  tail           %ld samples\n", static_cast<long>(host.dispatch(effGetTailSize)));
  std::fprintf(out, "  MIDI channels  in %ld, out %ld\n", static_cast<long>(host.dispatch(effGetNumMidiInputChannels)),
               static_cast<long>(host.dispatch(effGetNumMidiOutputChannels)));
  const std::string rates = servedRatesText(host);
  // The row is left out when there is no text about rates.
  if (!rates.empty()) std::fprintf(out, "  sample rates   %s\n", rates.c_str());
  // Support is found by asking for each precision to be set; a nonzero answer means that the
  // plug-in accepted it.
  std::fprintf(out, "  32-bit float processing %s, 64-bit %s\n",
               host.dispatch(effSetProcessPrecision, 0, kVstProcessPrecision32) != 0 ? "yes" : "no",
               host.dispatch(effSetProcessPrecision, 0, kVstProcessPrecision64) != 0 ? "yes" : "no");

  std::fprintf(out, "\nCapabilities\n");
  const char* queries[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                           "receiveVstTimeInfo", "bypass", "offline"};
  for (const char* query : queries) {
    // The query travels through an untyped, non-const pointer, hence the cast.
    const intptr_t answer = host.dispatch(effCanDo, 0, 0, const_cast<char*>(query));
    // The answer has three states: positive is yes, negative is no, and zero means that the
    // plug-in doesn't say.
    std::fprintf(out, "  %-20s %2ld (%s)\n", query, static_cast<long>(answer),
                 answer > 0 ? "yes" : answer < 0 ? "no" : "don't know");
  }

  std::fprintf(out, "\nPins\n");
  printPins(host, effGetInputProperties, e->numInputs, out);
  printPins(host, effGetOutputProperties, e->numOutputs, out);

  std::fprintf(out, "\nParameters\n");
  std::fprintf(out, "  %3s  %-10s %-5s %-14s %-10s %s\n", "#", "name", "unit", "display", "normalised", "properties");
  for (int32_t i = 0; i < e->numParams; ++i) {
    std::fprintf(out, "  %3d  %-10s %-5s %-14s %-10.6f %s\n", i, host.text(effGetParamName, i).c_str(),
                 host.text(effGetParamLabel, i).c_str(), host.text(effGetParamDisplay, i).c_str(),
                 static_cast<double>(e->getParameter(const_cast<AEffect*>(e), i)),
                 parameterProperties(host, i).c_str());
    // Asked for again because parameterProperties() returns just text, while positionSteps() needs
    // the record itself.
    VstParameterProperties properties;
    std::memset(&properties, 0, sizeof properties);
    const bool stepped = host.dispatch(effGetParameterProperties, i, 0, &properties) != 0 &&
                         positionSteps(properties) > 0;
    // Choices are looked up for stepped parameters alone; a continuous one has no short list of
    // positions to name.
    const std::vector<std::string> choices = stepped ? parameterChoices(host, i) : std::vector<std::string>();
    if (!choices.empty()) {
      std::string list;
      // The separator goes in front of each choice but the first, as in "Off | On".
      for (const std::string& choice : choices) list += (list.empty() ? "" : " | ") + choice;
      std::fprintf(out, "       %s\n", list.c_str());
    }
  }

  std::fprintf(out, "\nPrograms (current: %ld)\n", static_cast<long>(host.dispatch(effGetProgram)));
  for (int32_t i = 0; i < e->numPrograms; ++i) {
    const std::string name = host.programName(i);
    // Programs without a name are skipped, but the others keep their own index, so the printed
    // numbers may have gaps.
    if (!name.empty()) std::fprintf(out, "  %d  %s\n", i, name.c_str());
  }

  void* chunk = nullptr;
  // The plug-in puts the address of its own state data into chunk and returns the size. Index 0
  // asks for the whole bank. The memory stays the plug-in's, so it is not freed here.
  const intptr_t chunkSize = host.dispatch(effGetChunk, 0, 0, &chunk);
  std::fprintf(out, "\nState chunk  %ld bytes\n", static_cast<long>(chunkSize));
}

// Works on a copy of the command line, so that a path given as an argument can take the place of
// --plugin. When --plugin is given it wins, and a single argument is not looked at.
int runInfo(const CommandLine& line) {
  CommandLine resolved = line;
  if (resolved.plugin.empty() && resolved.arguments.size() == 1) resolved.plugin = resolved.arguments[0];
  if (resolved.arguments.size() > 1) {
    report("info takes at most one plug-in path");
    return 2;
  }
  PluginHost host;
  if (!loadPlugin(resolved, host)) return 1;
  std::string error;
  // The first group alone is used. A refused setting returns 2, unlike a plug-in that fails to
  // load, which returns 1.
  if (!applySettings(host, resolved.groups.front(), error)) {
    report(error);
    return 2;  // a setting as typed is refused
  }
  // The path comes from the host, as none need have been typed when the default plug-in is used.
  printInfo(host, host.path().c_str(), stdout);
  return 0;
}

}  // namespace quillet_cli
