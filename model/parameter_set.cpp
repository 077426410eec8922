// The equaliser's 21 parameters, in host index order. The ids are the keys of
// the state chunk: stored projects depend on them, so they never change.
#include "model/model_quillet_eq.h"

namespace quillet {
namespace {

using mpc::Parameter;
using mpc::ParameterKind;

// The default is in plain units, like the bounds: Output's 0.0 is the middle of -12 to 12, not its
// lower end.
Parameter continuous(const char* id, const char* name, const char* unit, float minimum,
                     float maximum, float defaultValue, int precision) {
  Parameter parameter;
  parameter.kind = ParameterKind::Continuous;
  parameter.id = id;
  parameter.name = name;
  parameter.unit = unit;
  parameter.minimum = minimum;
  parameter.maximum = maximum;
  parameter.defaultValue = defaultValue;
  parameter.precision = precision;
  return parameter;
}

// The choice list stays empty, so choiceIndex counts two positions for it: a normalised 0.5 gives
// 0.5 * 2 + 0.0001, which truncates to 1, on.
Parameter toggle(const char* id, const char* name, bool on) {
  Parameter parameter;
  parameter.kind = ParameterKind::Switch;
  parameter.id = id;
  parameter.name = name;
  parameter.minimum = 0.0f;
  parameter.maximum = 1.0f;
  parameter.defaultValue = on ? 1.0f : 0.0f;
  return parameter;
}

// The display text shows the gain in dB beside the hardware's actual gain, so
// the unit label stays empty; the plain value is still in dB.
Parameter bandGain(const char* id, const char* name) {
  // engineGain maps exactly this range onto 0..1 (-10 gives 0, 0 gives 0.5, 10 gives 1) without
  // clamping, so wider bounds here would leave the engine's range.
  Parameter parameter = continuous(id, name, "", -10.0f, 10.0f, 0.0f, 2);
  parameter.plainUnit = "dB";
  return parameter;
}

// A reading: its record is marked as a meter by its index (kMeterMask).
Parameter reading(const char* id, const char* name, const char* unit, float minimum, float maximum) {
  return continuous(id, name, unit, minimum, maximum, minimum, 1);
}

}  // namespace

// The calls must keep the order of ParameterIndex, because the model looks its records up by those
// numbers; one moved or inserted call shifts the parameters after it.
void ModelQuilletEQ::addParameterSet() {
  addParameter(continuous("output", "Output", "dB", -12.0f, 12.0f, 0.0f, 1));
  addParameter(toggle("eqin", "EQ In", true));
  addParameter(mpc::makeChoiceParameter(
      "hp", "HP Filter", {"Off", "27 Hz", "47 Hz", "82 Hz", "150 Hz", "270 Hz"}, 0));
  addParameter(mpc::makeChoiceParameter(
      "lp", "LP Filter", {"3.9 kHz", "5.6 kHz", "8.2 kHz", "12 kHz", "18 kHz", "Off"}, 5));
  // The list must stay at six entries while engineSettings computes 7 - hf: a seventh, at position
  // 6, would give 1, the same as "Off".
  addParameter(mpc::makeChoiceParameter(
      "trfreq", "HF Freq", {"Off", "3.3 kHz", "4.7 kHz", "6.8 kHz", "10 kHz", "15 kHz"}, 4));
  addParameter(bandGain("trgain", "HF Gain"));
  addParameter(mpc::makeChoiceParameter("trshape", "HF Shape", {"Shelf", "Bell"}, 0));
  // The default 5 is 3.3 kHz. Its normalised value 5/10 reads back as 0.5 * 11 = 5.5, truncated to
  // 5; another entry would change both divisors.
  addParameter(mpc::makeChoiceParameter("upfreq", "HM Freq",
                                        {"Off", "1.5 kHz", "1.8 kHz", "2.2 kHz", "2.7 kHz",
                                         "3.3 kHz", "3.9 kHz", "4.7 kHz", "5.6 kHz", "6.8 kHz",
                                         "8.2 kHz"},
                                        5));
  addParameter(bandGain("upgain", "HM Gain"));
  addParameter(toggle("uphiq", "HM Hi Q", false));
  addParameter(mpc::makeChoiceParameter("lofreq", "LM Freq",
                                        {"Off", "220 Hz", "270 Hz", "330 Hz", "390 Hz", "470 Hz",
                                         "560 Hz", "680 Hz", "820 Hz", "1.0 kHz", "1.2 kHz"},
                                        4));
  addParameter(bandGain("logain", "LM Gain"));
  addParameter(toggle("lohiq", "LM Hi Q", false));
  addParameter(mpc::makeChoiceParameter(
      "bsfreq", "LF Freq", {"Off", "33 Hz", "56 Hz", "100 Hz", "180 Hz", "330 Hz"}, 3));
  addParameter(bandGain("bsgain", "LF Gain"));
  // Position 0 sets the engine's LF bit, so swapping the labels would swap the sound.
  addParameter(mpc::makeChoiceParameter("bsshape", "LF Shape", {"Shelf", "Peak"}, 0));
  addParameter(reading("dspavg", "DSP Avg", "%", 0.0f, 100.0f));
  addParameter(reading("dsppeak", "DSP Peak", "%", 0.0f, 100.0f));
  addParameter(toggle("phase", "Phase", false));
  addParameter(reading("vu", "VU", "VU", -40.0f, 6.0f));
  addParameter(toggle("power", "Power", true));
  // Runs last, since numParameters() must already count every record; indices 16, 17 and 19 are
  // marked.
  for (int i = 0; i < numParameters(); ++i) parameters[static_cast<size_t>(i)].meter = isMeter(i);
}

}  // namespace quillet
