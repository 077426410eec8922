// The model's lifecycle (construction, prepare, reset) and the reading of its
// parameters: switch and choice positions, the gain stage's targets and the
// engine's settings.
#include "model/model_quillet_eq.h"

#include <algorithm>
#include <cmath>

#include "model/level_math.h"
#include "model/plugin_identity.h"

namespace quillet {

ModelQuilletEQ::ModelQuilletEQ() {
  effectName = "Model Quillet EQ";
  vendorName = "Lantern Audio";
  uniqueId = kModelQuilletUniqueId;
  version = 1002;
  isSynth = false;
  numInputs = 2;
  numOutputs = 2;
  receivesMidi = false;
  sendsMidi = false;
  initialDelay = 0;
  tailSize = 44100;
  bypassSwitch = kPower;
  sampleRate = 44100.0;
  maxBlockSize = 128;
  currentProgram = 0;

  engine_ = std::make_unique<FilterEngine>();

  addParameterSet();
  addFactoryPrograms();
}

ModelQuilletEQ::~ModelQuilletEQ() = default;

float ModelQuilletEQ::plainValue(int index) const {
  return parameters[static_cast<size_t>(index)].toPlain(getParameterNormalised(index));
}

int ModelQuilletEQ::choiceIndex(int parameterIndex) const {
  if (parameterIndex < 0 || parameterIndex >= numParameters()) return 0;
  const mpc::Parameter& parameter = parameters[static_cast<size_t>(parameterIndex)];
  const int count = parameter.kind == mpc::ParameterKind::Choice
                        ? static_cast<int>(parameter.choices.size())
                        : 2;
  if (count < 1) return 0;
  const float v = getParameterNormalised(parameterIndex);
  const float scaled = std::fmaf(v, static_cast<float>(count), 0.0001f);
  // The cell is always 0..1, so the truncation cannot overflow.
  const int index = static_cast<int>(scaled);
  return std::clamp(index, 0, count - 1);
}

float ModelQuilletEQ::outputGainTarget() const {
  const float decibels = plainValue(kOutput);
  return portablePow10f(decibels / 20.0f);
}

float ModelQuilletEQ::polarityTarget() const { return choiceIndex(kPhase) == 0 ? 1.0f : -1.0f; }

bool ModelQuilletEQ::powerSwitchOn() const { return choiceIndex(kPower) >= 1; }

namespace {

uint8_t flag(bool on) { return on ? 1 : 0; }

}  // namespace

EngineSettings ModelQuilletEQ::engineSettings() const {
  EngineSettings settings;
  settings.hpPosition = choiceIndex(kHpFilter) + 1;
  settings.lpPosition = choiceIndex(kLpFilter) + 1;
  // The parameter lists HF upwards in frequency, the engine's positions run
  // downwards: "Off" stays 1, "15 kHz" (5) becomes 2, "3.3 kHz" (1) becomes 6.
  const int hf = choiceIndex(kHfFreq);
  settings.hfFrequency = hf == 0 ? 1 : 7 - hf;
  settings.hfShape = flag(choiceIndex(kHfShape) == 1);
  settings.hfGain = engineGain(plainValue(kHfGain));
  settings.hmFrequency = choiceIndex(kHmFreq) + 1;
  settings.hmHighQ = flag(choiceIndex(kHmHighQ) != 0);
  settings.hmGain = engineGain(plainValue(kHmGain));
  settings.lmFrequency = choiceIndex(kLmFreq) + 1;
  settings.lmHighQ = flag(choiceIndex(kLmHighQ) != 0);
  settings.lmGain = engineGain(plainValue(kLmGain));
  settings.lfFrequency = choiceIndex(kLfFreq) + 1;
  // The engine's LF bit means "shelf", the opposite sense of the HF bit.
  settings.lfShape = flag(choiceIndex(kLfShape) == 0);
  settings.lfGain = engineGain(plainValue(kLfGain));
  settings.eqIn = flag(choiceIndex(kEqIn) != 0);
  return settings;
}

void ModelQuilletEQ::applyParameters() { engine_->applySettings(engineSettings()); }

namespace {

// The rate for the model's own time constants. Whatever the host sends (0,
// negative, NaN, infinite, absurd), the frame counts derived from it stay
// finite and well inside int32.
double saneWorkingRate(double sampleRate) {
  if (!(sampleRate > ModelQuilletEQ::kMinWorkingRate)) return 44100.0;
  return std::min(sampleRate, ModelQuilletEQ::kMaxWorkingRate);
}

}  // namespace

void ModelQuilletEQ::prepare(int maxBlockSize, double sampleRate) {
  engineReady_ = engine_->setSampleRate(kControlInterval, sampleRate);
  workingRate_ = saneWorkingRate(sampleRate);
  meters_.prepare(workingRate_);
  gainStage_.jumpTo(outputGainTarget(), polarityTarget());
  gainStage_.prepare(workingRate_, engine_->instructions());
  applyParameters();
  powerBypass_.prepare(maxBlockSize, workingRate_, engine_->instructions());
}

void ModelQuilletEQ::reset() {
  if (engineReady_) {
    applyParameters();
    engine_->reset();
  }
  gainStage_.jumpTo(outputGainTarget(), polarityTarget());
  powerBypass_.reset(powerSwitchOn());
  sleepGate_.reset();
  announcePending_ = true;
}

}  // namespace quillet

mpc::Plugin* mpc::createPlugin() { return new quillet::ModelQuilletEQ(); }
