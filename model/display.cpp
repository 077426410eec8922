// The model's own display texts: switch and choice labels, the band gains
// beside the gain the hardware actually gives, and the VU reading.
#include <cmath>
#include <cstring>

#include "model/actual_gain_tables.h"
#include "model/model_quillet_eq.h"
#include "shell/c_numbers.h"

namespace quillet {
namespace {

// printf's "%+.1f" in the C locale, whatever locale the host runs in.
void appendSigned(char* buffer, size_t size, double value) {
  if (size < 2) return;
  buffer[0] = std::signbit(value) ? '-' : '+';
  mpc::formatFixed(buffer + 1, size - 1, 1, std::fabs(value));
}

}  // namespace

bool ModelQuilletEQ::formatParameter(int index, float plainValue, std::string& text) {
  if (index < 0 || index >= numParameters()) return false;
  const mpc::Parameter& parameter = parameters[static_cast<size_t>(index)];
  switch (parameter.kind) {
    case mpc::ParameterKind::Switch:
      text = choiceIndex(index) < 1 ? "Off" : "On";
      return true;
    case mpc::ParameterKind::Choice:
      if (parameter.choices.empty()) return false;
      text = parameter.choices[static_cast<size_t>(choiceIndex(index))];
      return true;
    case mpc::ParameterKind::Continuous:
    case mpc::ParameterKind::Stepped:
      break;
  }

  char buffer[48];
  if (isBandGain(index)) {
    const float actual = actualGain(index, plainValue);
    appendSigned(buffer, sizeof buffer, plainValue);
    if (std::isnan(actual)) {
      std::strncat(buffer, " (off)", sizeof buffer - std::strlen(buffer) - 1);
    } else {
      const size_t used = std::strlen(buffer);
      std::strncat(buffer, "  ", sizeof buffer - used - 1);
      const size_t withGap = std::strlen(buffer);
      appendSigned(buffer + withGap, sizeof buffer - withGap, actual);
      std::strncat(buffer, " dB", sizeof buffer - std::strlen(buffer) - 1);
    }
    text = buffer;
    return true;
  }
  if (index == kVu) {
    appendSigned(buffer, sizeof buffer, plainValue);
    std::strncat(buffer, " VU", sizeof buffer - std::strlen(buffer) - 1);
    text = buffer;
    return true;
  }
  return false;  // Output and the load meters show the generic text
}

float ModelQuilletEQ::actualGain(int index, float plainValue) const {
  // The row of the band's setting is the table position the engine plays.
  const EngineSettings s = engineSettings();
  int32_t position = 0;
  uint8_t bit = 0;
  const float(*table)[kActualGainPoints] = nullptr;
  switch (index) {
    case kHfGain: position = s.hfFrequency; bit = s.hfShape; table = hfActualGain; break;
    case kHmGain: position = s.hmFrequency; bit = s.hmHighQ; table = hmActualGain; break;
    case kLmGain: position = s.lmFrequency; bit = s.lmHighQ; table = lmActualGain; break;
    default: position = s.lfFrequency; bit = s.lfShape; table = lfActualGain; break;
  }
  if (position < 2) return NAN;
  const float* row = table[bandTablePosition(position, bit)];
  // The knob on the 21-point grid: -10 dB at 0, 0 dB at 10, +10 dB at 20.
  const float x = static_cast<float>(engineGain(plainValue)) * 20.0f;
  const int cell = x >= 1.0f ? (x < 19.0f ? static_cast<int>(x) : 19) : 0;  // NaN reads as 0
  const float left = row[cell];
  return std::fmaf(x - static_cast<float>(cell), row[cell + 1] - left, left);
}

}  // namespace quillet
