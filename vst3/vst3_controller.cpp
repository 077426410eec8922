// The edit controller and unit faces: the plug-in's parameters and programs
// as VST 3 describes them, read from and written to the one parameter store.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "vst3/class_identity.h"
#include "vst3/text16.h"
#include "vst3/vst3_instance.h"

namespace mpc::vst3 {

using namespace ::vst3;

// The range test comes first because the identifier is used directly as an index into the
// parameters. Meters fail here, so neither the host's controller calls nor block changes can write
// them.
bool Vst3Instance::isControl(ParamID id) const {
  return isParameter(id) && !plugin_->parameters[id].meter;
}

// The same count serves the host's parameter information, the bucket width in storeValue and the
// label search in getParamValueByString, so these must change together. A stepped parameter counts
// whole units of its range: -12 to 12 gives 24.
int32_t Vst3Instance::stepCount(int index) const {
  const Parameter& parameter = plugin_->parameters[static_cast<size_t>(index)];
  switch (parameter.kind) {
    case ParameterKind::Switch:
      return 1;
    case ParameterKind::Choice:
      // Three labels give 2 steps. An empty list would give -1 and is held at 0.
      return std::max(static_cast<int32_t>(parameter.choices.size()) - 1, 0);
    case ParameterKind::Stepped:
      return static_cast<int32_t>(std::lround(std::fabs(parameter.maximum - parameter.minimum)));
    case ParameterKind::Continuous:
      break;
  }
  return 0;
}

// The way from host to store, with hostValue as the way back. Out-of-range values are clamped, and
// NaN is handed back for the caller to deal with.
float Vst3Instance::storeValue(int index, double hostValue) const {
  // Tested before the clamp, which lets NaN through; converting NaN to an integer position below
  // would be undefined.
  if (std::isnan(hostValue)) return NAN;
  float value = static_cast<float>(std::clamp(hostValue, 0.0, 1.0));
  const Parameter& parameter = plugin_->parameters[static_cast<size_t>(index)];
  const int32_t steps = stepCount(index);
  // With three choices steps is 2: a host value of 0.5 becomes 1.5001 and so position 1, while 1.0
  // becomes 3.0001 and is limited to position 2. Stepped parameters skip this and keep the clamped
  // value.
  if (steps > 0 && parameter.kind != ParameterKind::Stepped) {
    // The position the model plays for this value (buckets of equal width,
    // k/steps reading as k), stored as that position's exact value.
    const int32_t position = std::min(static_cast<int32_t>(std::fmaf(value, static_cast<float>(steps + 1), 0.0001f)), steps);
    value = parameter.toNormalised(static_cast<float>(position));
  }
  // The inversion follows the choice of position, so a host value of exactly 0.5 counts as
  // position 1, bypassed, as in normalizedParamToPlain. Inverting first would make 0.5 read as
  // switched on.
  return index == plugin_->bypassSwitch ? 1.0f - value : value;
}

double Vst3Instance::hostValue(int index, float storeValue) const {
  return index == plugin_->bypassSwitch ? 1.0 - static_cast<double>(storeValue) : static_cast<double>(storeValue);
}

// Equal buckets, one per program: with four, 0.5 gives 2, and 1.0 gives 4, limited to 3. The
// values p / (count - 1) used elsewhere come back as p: 1/3 * 4 is 1.33, so program 1. The answer
// is -1 when there are no programs or the value is NaN.
int32_t Vst3Instance::programOf(double hostValue) const {
  const int32_t count = numPrograms();
  if (count < 1 || std::isnan(hostValue)) return -1;
  const double clamped = std::clamp(hostValue, 0.0, 1.0);
  return std::min(static_cast<int32_t>(clamped * count), count - 1);
}

// Shared by setParamNormalized and the audio block's slices. Both use a true answer to have every
// control sent to the host; a meter or an unknown identifier is ignored and answers false.
bool Vst3Instance::takeValue(ParamID id, double value) {
  if (id == kProgramChangeId) {
    const int32_t program = programOf(value);
    if (program < 0) return false;
    plugin_->selectProgram(program);
    return true;
  }
  if (isControl(id)) plugin_->setParameterNormalised(static_cast<int>(id), storeValue(static_cast<int>(id), value));
  return false;
}

// The store is shared: the component's state is already the controller's.
tresult Vst3Instance::setComponentState(IBStream*) { return kResultOk; }

// The program parameter takes the index just after the plug-in's own, and exists only when there
// are programs.
int32_t Vst3Instance::getParameterCount() { return plugin_->numParameters() + (numPrograms() > 0 ? 1 : 0); }

tresult Vst3Instance::getParameterInfo(int32_t paramIndex, ParameterInfo& info) {
  if (paramIndex < 0 || paramIndex >= getParameterCount()) return kInvalidArgument;
  // Fields not set below, such as the program parameter's units, stay zero and read as empty.
  std::memset(&info, 0, sizeof info);
  info.unitId = kRootUnitId;
  // Reached only when programs exist, since otherwise the range test above has refused this index.
  if (paramIndex == plugin_->numParameters()) {
    info.id = kProgramChangeId;
    toString128("Program", info.title);
    toString128("Program", info.shortTitle);
    info.stepCount = numPrograms() - 1;
    info.defaultNormalizedValue = 0.0;
    info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange;
    return kResultOk;
  }
  const Parameter& parameter = plugin_->parameters[static_cast<size_t>(paramIndex)];
  info.id = static_cast<ParamID>(paramIndex);
  toString128(parameter.name, info.title);
  toString128(parameter.name, info.shortTitle);
  toString128(parameter.unit, info.units);
  info.stepCount = stepCount(paramIndex);
  // Passed through hostValue so that the bypass default is in the host's sense: a stored default
  // of 1 is reported as 0, not bypassed.
  info.defaultNormalizedValue = hostValue(paramIndex, parameter.toNormalised(parameter.defaultValue));
  if (parameter.meter) {
    info.flags = ParameterInfo::kIsReadOnly;
  } else {
    info.flags = parameter.automatable ? ParameterInfo::kCanAutomate : 0;
    if (parameter.kind == ParameterKind::Choice) info.flags |= ParameterInfo::kIsList;
    if (paramIndex == plugin_->bypassSwitch) info.flags |= ParameterInfo::kIsBypass;
  }
  return kResultOk;
}

tresult Vst3Instance::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
  if (string == nullptr) return kInvalidArgument;
  if (id == kProgramChangeId) {
    const int32_t program = programOf(valueNormalized);
    if (program < 0) return kInvalidArgument;
    toString128(plugin_->programs[static_cast<size_t>(program)].name, string);
    return kResultOk;
  }
  if (!isParameter(id)) return kInvalidArgument;
  const int index = static_cast<int>(id);
  const Parameter& parameter = plugin_->parameters[id];
  // Meters are shown as they are; controls as the value they would store.
  const float stored = parameter.meter ? static_cast<float>(std::clamp(valueNormalized, 0.0, 1.0))
                                       : storeValue(index, valueNormalized);
  // One test covers both branches above, because the clamp for meters also passes NaN on.
  if (std::isnan(stored)) return kInvalidArgument;
  // For the bypass this is the switch's own position: a host value of 1 is stored as 0 and gets
  // the text of 0. getParamValueByString inverts it again on the way back.
  const float plain = parameter.toPlain(stored);
  std::string text;
  // Lists by their labels; the plug-in's own texts for the rest.
  if (parameter.kind == ParameterKind::Choice || parameter.kind == ParameterKind::Switch ||
      !plugin_->formatParameter(index, plain, text)) {
    text = parameter.formatValue(plain);
  }
  toString128(text, string);
  return kResultOk;
}

tresult Vst3Instance::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
  if (string == nullptr) return kInvalidArgument;
  const std::string text = fromString128(string);
  if (id == kProgramChangeId) {
    // The first program of that name wins if names repeat.
    for (int32_t p = 0; p < numPrograms(); ++p) {
      if (plugin_->programs[static_cast<size_t>(p)].name == text) {
        // Program 2 of four gives 2/3, which programOf turns back into 2. A single program has no
        // span to divide by and gives 0.
        valueNormalized = numPrograms() > 1 ? static_cast<double>(p) / (numPrograms() - 1) : 0.0;
        return kResultOk;
      }
    }
    return kResultFalse;
  }
  if (!isControl(id)) return kInvalidArgument;
  const Parameter& parameter = plugin_->parameters[id];
  float plain = 0.0f;
  // A list's own labels ("On" and "Off" for a switch) first, then a number.
  bool found = false;
  for (int32_t position = 0; position <= stepCount(static_cast<int>(id)) && !found; ++position) {
    // A continuous parameter has 0 steps, so the loop would still try position 0; its text goes to
    // the parser instead.
    if (parameter.kind == ParameterKind::Continuous) break;
    plain = static_cast<float>(position);
    found = parameter.formatValue(plain) == text;
  }
  if (!found && !parameter.parseText(text.c_str(), plain)) return kResultFalse;
  const float normalised = parameter.toNormalised(plain);
  if (std::isnan(normalised)) return kResultFalse;
  valueNormalized = hostValue(static_cast<int>(id), normalised);
  return kResultOk;
}

// Plain values are the plug-in's own: dB, a position, 0 or 1 (for the bypass,
// 1 is bypassed), the program's number.
ParamValue Vst3Instance::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  // No program to name, or NaN, gives 0 rather than -1.
  if (id == kProgramChangeId) return std::max(programOf(valueNormalized), 0);
  if (!isParameter(id)) return 0.0;
  const int index = static_cast<int>(id);
  // Plain bypass is already in the host's sense, so it is not inverted here or in
  // plainParamToNormalized.
  if (index == plugin_->bypassSwitch) return valueNormalized >= 0.5 ? 1.0 : 0.0;
  return plugin_->parameters[id].toPlain(static_cast<float>(valueNormalized));
}

ParamValue Vst3Instance::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  if (id == kProgramChangeId) {
    // The clamp keeps a number past the last program at 1: with four programs, 5 / 3 becomes 1.
    return numPrograms() > 1 ? std::clamp(plainValue / (numPrograms() - 1), 0.0, 1.0) : 0.0;
  }
  if (!isParameter(id)) return 0.0;
  const int index = static_cast<int>(id);
  if (index == plugin_->bypassSwitch) return plainValue >= 0.5 ? 1.0 : 0.0;
  return plugin_->parameters[id].toNormalised(static_cast<float>(plainValue));
}

ParamValue Vst3Instance::getParamNormalized(ParamID id) {
  if (id == kProgramChangeId) {
    const int32_t count = numPrograms();
    // Relaxed is enough, as only the number itself is used.
    const int32_t current = plugin_->currentProgram.load(std::memory_order_relaxed);
    return count > 1 ? static_cast<double>(current) / (count - 1) : 0.0;
  }
  if (!isParameter(id)) return 0.0;
  const int index = static_cast<int>(id);
  return hostValue(index, plugin_->getParameterNormalised(index));
}

tresult Vst3Instance::setParamNormalized(ParamID id, ParamValue value) {
  // Meters are refused along with unknown identifiers.
  if (!isControl(id) && id != kProgramChangeId) return kInvalidArgument;
  // NaN also marks an empty echo, so it must not be stored as one.
  if (std::isnan(value)) return kInvalidArgument;
  // A program sets every control. The host is not asked to read them again
  // from here: Ardour 7.3 calls this while holding what its restartComponent
  // waits for, and hangs. The next block sends every control instead.
  if (takeValue(id, value)) announceControls_.store(true, std::memory_order_release);
  // Stored after the value is taken, so that when the audio thread drops a queue as an echo, the
  // store already holds its value. It is the host's raw value, not the stored position, narrowed
  // to float because isEcho compares in float.
  echoOf(id).store(static_cast<float>(value), std::memory_order_release);
  return kResultOk;
}

// Nothing to tell the host from here: edits come from the host's own controls,
// and values the plug-in changes (meters, programs) reach it from the audio
// block.
tresult Vst3Instance::setComponentHandler(IComponentHandler*) { return kResultOk; }

// No editor of our own: hosts draw their controls from the parameters.
IPlugView* Vst3Instance::createView(FIDString) { return nullptr; }

int32_t Vst3Instance::getUnitCount() { return 1; }

tresult Vst3Instance::getUnitInfo(int32_t unitIndex, UnitInfo& info) {
  if (unitIndex != 0) return kInvalidArgument;
  std::memset(&info, 0, sizeof info);
  info.id = kRootUnitId;
  info.parentUnitId = kNoParentUnitId;
  toString128(plugin_->effectName, info.name);
  // Must agree with getProgramListCount: without programs the unit names no list and the count is
  // 0.
  info.programListId = numPrograms() > 0 ? kFactoryProgramListId : kNoProgramListId;
  return kResultOk;
}

int32_t Vst3Instance::getProgramListCount() { return numPrograms() > 0 ? 1 : 0; }

tresult Vst3Instance::getProgramListInfo(int32_t listIndex, ProgramListInfo& info) {
  if (listIndex != 0 || numPrograms() < 1) return kInvalidArgument;
  std::memset(&info, 0, sizeof info);
  info.id = kFactoryProgramListId;
  toString128("Factory Programs", info.name);
  info.programCount = numPrograms();
  return kResultOk;
}

tresult Vst3Instance::getProgramName(ProgramListID listId, int32_t programIndex, String128 name) {
  // The list identifier is tested as well as the index, since this one list is all there is.
  if (listId != kFactoryProgramListId || programIndex < 0 || programIndex >= numPrograms() || name == nullptr) {
    return kInvalidArgument;
  }
  toString128(plugin_->programs[static_cast<size_t>(programIndex)].name, name);
  return kResultOk;
}

tresult Vst3Instance::getProgramInfo(ProgramListID, int32_t, const char*, String128) { return kNotImplemented; }
tresult Vst3Instance::hasProgramPitchNames(ProgramListID, int32_t) { return kResultFalse; }
tresult Vst3Instance::getProgramPitchName(ProgramListID, int32_t, int16_t, String128) { return kNotImplemented; }
UnitID Vst3Instance::getSelectedUnit() { return kRootUnitId; }
tresult Vst3Instance::selectUnit(UnitID unitId) { return unitId == kRootUnitId ? kResultOk : kInvalidArgument; }

// Every bus belongs to the root unit, so the arguments are not examined.
tresult Vst3Instance::getUnitByBus(MediaType, BusDirection, int32_t, int32_t, UnitID& unitId) {
  unitId = kRootUnitId;
  return kResultOk;
}

tresult Vst3Instance::setUnitProgramData(int32_t, int32_t, IBStream*) { return kNotImplemented; }

}  // namespace mpc::vst3
