/*
 * Keeps each parameter's normalised value in an atomic cell, at the same index as its description.
 * The setters check the index, convert to 0..1 where needed and end in storeNormalised, which
 * writes the cell first and then passes the plain value to parameterChanged.
 */
#include <cmath>
#include <memory>

#include "shell/plugin.h"

namespace mpc {

int Plugin::addParameter(const Parameter& parameter) {
  // The cell and its slot are allocated before either list grows, so running out of memory cannot
  // leave a description without a cell.
  auto cell = std::make_unique<ParameterCell>(parameter.toNormalised(parameter.defaultValue));
  parameterValues.reserve(parameterValues.size() + 1);
  parameters.push_back(parameter);
  parameterValues.push_back(std::move(cell));
  return numParameters() - 1;
}

// Every path into a cell ends here. A NaN never gets in: it would stick in
// the model's smoothing and the state chunk, and no clamp can take it out.
void Plugin::storeNormalised(int index, float value) {
  if (std::isnan(value)) return;
  if (value > 1.0f) value = 1.0f;
  if (value < 0.0f) value = 0.0f;
  const auto slot = static_cast<size_t>(index);
  parameterValues[slot]->store(value, std::memory_order_relaxed);
  // The cell keeps the unrounded value while the plug-in gets the rounded one: 0.3 on a Stepped
  // range of 0..4 stays 0.3 but arrives as 1.
  parameterChanged(index, parameters[slot].toPlain(value));
}

void Plugin::setParameterNormalised(int index, float value) {
  if (index < 0 || index >= numParameters()) return;
  storeNormalised(index, value);
}

float Plugin::getParameterNormalised(int index) const {
  if (index < 0 || index >= numParameters()) return 0.0f;
  return parameterValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
}

void Plugin::setParameterPlain(int index, float plain) {
  if (index < 0 || index >= numParameters()) return;
  storeNormalised(index, parameters[static_cast<size_t>(index)].toNormalised(plain));
}

// The index is not checked here; the dispatcher does that before it calls.
std::string Plugin::parameterText(int index) {
  const auto slot = static_cast<size_t>(index);
  const Parameter& parameter = parameters[slot];
  const float plain = parameter.toPlain(parameterValues[slot]->load(std::memory_order_relaxed));
  std::string text;
  // A plug-in's own wording takes precedence over the standard format.
  if (formatParameter(index, plain, text)) return text;
  return parameter.formatValue(plain);
}

bool Plugin::setParameterFromText(int index, const char* text) {
  if (index < 0 || text == nullptr || index >= numParameters()) return false;
  float plain = 0.0f;
  if (!parameters[static_cast<size_t>(index)].parseText(text, plain)) return false;
  setParameterPlain(index, plain);
  return true;
}

}  // namespace mpc
