/*
 * Converts a parameter's value between the host's 0..1 scale, the plain scale and text, by rules
 * that depend on its kind. Typed text becomes a plain value in parseText and a normalised one in
 * toNormalised; for display, toPlain runs first and formatValue turns its result into text. The
 * conversions change nothing in the parameter, and the two numeric ones clamp numbers outside the
 * range instead of refusing them.
 */
#include "shell/parameter.h"

#include <math.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "shell/c_numbers.h"

namespace mpc {
namespace {

// Written as comparisons so that a NaN comes out as it went in.
float clampUnit(float value) {
  if (value > 1.0f) value = 1.0f;
  if (value < 0.0f) value = 0.0f;
  return value;
}

// The lower bound comes last, so a count of 0 gives 0, not -1; callers rule out an empty list
// before they index with the result.
long clampIndex(long index, long count) {
  if (index > count - 1) index = count - 1;
  if (index < 0) index = 0;
  return index;
}

}  // namespace

float Parameter::toPlain(float normalised) const {
  const float n = clampUnit(normalised);
  switch (kind) {
    case ParameterKind::Stepped:
      // Rounds to the nearest whole number: with a range of 0..4, 0.3 gives 1.2 and so 1.
      return roundf(fmaf(n, maximum - minimum, minimum));
    case ParameterKind::Choice: {
      const long count = static_cast<long>(choices.size());
      if (count < 2) return 0.0f;
      return static_cast<float>(clampIndex(std::lroundf(n * static_cast<float>(count - 1)), count));
    }
    case ParameterKind::Switch:
      return n >= 0.5f ? 1.0f : 0.0f;
    case ParameterKind::Continuous:
      break;
  }
  if (logarithmic && minimum > 0.0f && maximum > 0.0f) {
    // Equal steps of n multiply the value by equal factors: from 20 to 20000, n = 0.5 gives about
    // 632.
    return minimum * powf(maximum / minimum, n);
  }
  if (skew == 1.0f) return minimum + n * (maximum - minimum);
  // A skew of 0.5 squares n, so 0.5 on a range of 0..100 gives 25; toNormalised raises 0.25 to the
  // power 0.5 and gets 0.5 back.
  return minimum + (maximum - minimum) * powf(n, 1.0f / skew);
}

float Parameter::toNormalised(float plain) const {
  switch (kind) {
    case ParameterKind::Choice: {
      const size_t count = choices.size();
      if (count < 2) return 0.0f;
      return clampUnit(plain / static_cast<float>(count - 1));
    }
    case ParameterKind::Switch:
      if (std::isnan(plain)) return plain;
      return plain >= 0.5f ? 1.0f : 0.0f;
    case ParameterKind::Continuous:
    case ParameterKind::Stepped:
      break;
  }
  // Without a span, both mappings below would divide by zero.
  if (maximum == minimum) return 0.0f;
  // The maximum may lie below the minimum, so the bounds are sorted for clamping only. The mapping
  // keeps its direction: on a range from 10 down to 0, a plain 8 gives 0.2.
  const float low = std::fmin(minimum, maximum);
  const float high = std::fmax(minimum, maximum);
  float x = plain;
  if (x < low) x = low;
  if (x > high) x = high;
  if (kind == ParameterKind::Continuous && logarithmic && minimum > 0.0f && maximum > 0.0f) {
    return clampUnit(logf(x / minimum) / logf(maximum / minimum));
  }
  const float linear = (x - minimum) / (maximum - minimum);
  if (kind == ParameterKind::Stepped || skew == 1.0f) return clampUnit(linear);
  return clampUnit(powf(linear, skew));
}

std::string Parameter::formatValue(float plain) const {
  char text[64];
  switch (kind) {
    case ParameterKind::Stepped:
      std::snprintf(text, sizeof text, "%ld", std::lroundf(plain));
      return text;
    case ParameterKind::Choice: {
      const long count = static_cast<long>(choices.size());
      if (count == 0) return std::string();
      return choices[static_cast<size_t>(clampIndex(std::lroundf(plain), count))];
    }
    case ParameterKind::Switch:
      return plain >= 0.5f ? "On" : "Off";
    case ParameterKind::Continuous:
      break;
  }
  formatFixed(text, sizeof text, precision, plain);
  // A value that rounds to zero never shows a minus sign.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) {
    return std::string(text + 1);
  }
  return text;
}

bool Parameter::parseText(const char* text, float& plain) const {
  if (text == nullptr) return false;
  if (kind == ParameterKind::Choice) {
    for (size_t i = 0; i < choices.size(); ++i) {
      // Case counts, and of two equal labels the first wins.
      if (choices[i] == text) {
        plain = static_cast<float>(i);
        return true;
      }
    }
    return false;
  }
  double number = 0.0;
  if (!parseLeadingNumber(text, number) || std::isnan(number)) return false;
  // Not clamped here: a number outside the range is pulled in by toNormalised when the caller
  // stores it.
  plain = static_cast<float>(number);
  return true;
}

Parameter makeChoiceParameter(std::string id, std::string name, std::vector<std::string> labels,
                              int defaultIndex) {
  Parameter parameter;
  parameter.kind = ParameterKind::Choice;
  parameter.id = std::move(id);
  parameter.name = std::move(name);
  parameter.choices = std::move(labels);
  parameter.minimum = 0.0f;
  // size() is unsigned, so subtracting 1 from an empty list's size would wrap to a huge number.
  parameter.maximum =
      parameter.choices.empty() ? 0.0f : static_cast<float>(parameter.choices.size() - 1);
  parameter.defaultValue = static_cast<float>(defaultIndex);
  return parameter;
}

}  // namespace mpc
