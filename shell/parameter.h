// One parameter's description and its conversions between the host's
// normalised value (0..1) and the plain value the model works with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpc {

enum class ParameterKind : int32_t {
  Continuous = 0,  // any real number between minimum and maximum
  Stepped = 1,     // a whole number between minimum and maximum
  Switch = 2,      // 0 (off) or 1 (on)
  Choice = 3,      // index into choices
};

struct Parameter {
  ParameterKind kind = ParameterKind::Continuous;
  std::string id;    // key in the state chunk, matched byte for byte
  std::string name;  // shown by the host
  std::string unit;  // may be empty
  float minimum = 0.0f;       // plain value at normalised 0
  float maximum = 1.0f;       // plain value at normalised 1; may be below minimum
  float defaultValue = 0.0f;  // plain
  float skew = 1.0f;          // curve exponent of a Continuous parameter
  bool logarithmic = false;   // geometric mapping, only when both bounds are above 0
  int32_t precision = 2;      // decimals shown for a Continuous parameter
  bool automatable = true;
  std::vector<std::string> choices;  // labels of a Choice parameter
  // Unit of the plain value, for hosts that show plain values with their own
  // controls (LV2); empty means `unit`. A parameter whose display text already
  // carries its unit leaves `unit` empty and names it here.
  std::string plainUnit;
  // A reading the plug-in writes itself (a meter), not a control for the user.
  bool meter = false;

  const std::string& unitOfPlainValue() const { return plainUnit.empty() ? unit : plainUnit; }

  float toPlain(float normalised) const;
  float toNormalised(float plain) const;  // 0..1, or NaN for a NaN that reaches the mapping
  std::string formatValue(float plain) const;

  // The plain value a typed text stands for: the exact label of a Choice, or
  // a leading decimal number for all other kinds. False when the text names
  // no value (no label matches, no number, or a number that is not a number).
  bool parseText(const char* text, float& plain) const;
};

Parameter makeChoiceParameter(std::string id, std::string name, std::vector<std::string> labels,
                              int defaultIndex);

}  // namespace mpc
