// The console equaliser: the one concrete plug-in of this library. It reads
// its parameters for the filter engine and orchestrates its own parts around
// it: the output gain stage, the Power bypass, the meters and the sleep gate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/filter_engine.h"
#include "model/gain_stage.h"
#include "model/meters.h"
#include "model/parameter_indices.h"
#include "model/power_bypass.h"
#include "model/sleep_gate.h"
#include "shell/plugin.h"

namespace quillet {

class ModelQuilletEQ : public mpc::Plugin, private MeterOutput {
 public:
  // Frames per control tick of the engine's sections.
  static constexpr int32_t kControlInterval = 16;
  // Rates the model's own time constants accept; outside them frame counts
  // would overflow or vanish.
  static constexpr double kMinWorkingRate = 1000.0;
  static constexpr double kMaxWorkingRate = 1000000.0;

  ModelQuilletEQ();
  ~ModelQuilletEQ() override;

  void prepare(int maxBlockSize, double sampleRate) override;
  void reset() override;
  void process(const mpc::ProcessContext& context) override;
  bool formatParameter(int index, float plainValue, std::string& text) override;
  bool magnitudeResponse(const double* frequencies, double* decibels, int count, bool asHeard) const override;
  bool responseBypassed() const override;
  bool shapesResponse(int index) const override;

  // Switch or choice position of a parameter's current value: buckets of
  // equal width 1/n, so that k/(n-1) reads as k.
  int choiceIndex(int parameterIndex) const;

  // Current parameter values as the engine's settings.
  EngineSettings engineSettings() const;
  // ... handed to the engine.
  void applyParameters();
  // A band gain in dB (-10..+10) as the engine's gain value (0..1, 0.5 flat).
  static double engineGain(float decibels) { return static_cast<double>(decibels) * 0.5 / 10.0 + 0.5; }

  // Gain in dB the hardware gives for band gain parameter 5, 8, 11 or 14 at
  // plainValue; NaN with the band switched out.
  float actualGain(int index, float plainValue) const;

  // Derived targets of the model's own gain stage.
  float outputGainTarget() const;
  float polarityTarget() const;
  bool powerSwitchOn() const;

  // The model's state as its parts hold it, for inspection.
  double workingRate() const { return workingRate_; }
  bool engineReady() const { return engineReady_; }
  const FilterEngine& engine() const { return *engine_; }
  const GainStage& gainStage() const { return gainStage_; }
  const PowerBypass& powerBypass() const { return powerBypass_; }
  const Meters& meters() const { return meters_; }
  const SleepGate& sleepGate() const { return sleepGate_; }

 private:
  void addParameterSet();
  void addFactoryPrograms();

  float plainValue(int index) const;
  // Stores a meter's normalised value and tells the host.
  void showMeter(int index, float normalised) override;
  void announceParameters();

  double workingRate_ = 44100.0;  // the rate of the model's own time constants
  // Far too large for an audio thread's stack, and allocated only by the
  // constructor.
  std::unique_ptr<FilterEngine> engine_;
  bool engineReady_ = false;  // the engine accepted the rate prepare received
  bool announcePending_ = false;  // set by reset, served by the next block
  GainStage gainStage_;
  PowerBypass powerBypass_;
  Meters meters_;
  SleepGate sleepGate_;
};

}  // namespace quillet
