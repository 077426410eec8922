// The response the parameter values stand for, from the coefficient tables:
// what a host's picture of the plug-in and quillet's response plots draw.
// It reads the cells and the constant tables only, never the engine the
// audio thread runs, so a host's interface thread may ask at any time.
#include "engine/magnitude_response.h"
#include "model/model_quillet_eq.h"

namespace quillet {

bool ModelQuilletEQ::magnitudeResponse(const double* frequencies, double* decibels, int count,
                                       bool asHeard) const {
  if (count <= 0) return true;
  // Power off: the dry input, Output included.
  if (asHeard && !powerSwitchOn()) {
    for (int i = 0; i < count; ++i) decibels[i] = 0.0;
    return true;
  }
  EngineSettings settings = engineSettings();
  if (!asHeard) settings.eqIn = 1;
  settledResponse(settings, sampleRate, frequencies, decibels, count);
  // Output is a plain gain after the filters (Phase changes no magnitude).
  const double output = plainValue(kOutput);
  for (int i = 0; i < count; ++i) decibels[i] += output;
  return true;
}

bool ModelQuilletEQ::responseBypassed() const { return !powerSwitchOn() || choiceIndex(kEqIn) == 0; }

bool ModelQuilletEQ::shapesResponse(int index) const {
  return index >= 0 && index < numParameters() && !isMeter(index) && index != kPhase;
}

}  // namespace quillet
