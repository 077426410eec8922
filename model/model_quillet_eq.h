// The console equaliser: the one concrete plug-in of this library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/filter_engine.h"
#include "shell/plugin.h"

namespace quillet {

class ModelQuilletEQ : public mpc::Plugin {
 public:
  static constexpr int kNumParameters = 21;
  static constexpr int kNumPrograms = 6;

  // Parameter indices, in host order.
  enum ParameterIndex : int {
    kOutput = 0,
    kEqIn = 1,
    kHpFilter = 2,
    kLpFilter = 3,
    kHfFreq = 4,
    kHfGain = 5,
    kHfShape = 6,
    kHmFreq = 7,
    kHmGain = 8,
    kHmHighQ = 9,
    kLmFreq = 10,
    kLmGain = 11,
    kLmHighQ = 12,
    kLfFreq = 13,
    kLfGain = 14,
    kLfShape = 15,
    kDspAverage = 16,
    kDspPeak = 17,
    kPhase = 18,
    kVu = 19,
    kPower = 20,
  };

  // Frames per control tick of the engine's sections.
  static constexpr int32_t kControlInterval = 16;
  // The dry rings never hold fewer frames than this (and are a power of two
  // strictly above it), so that ordinary hosts never need to grow them.
  static constexpr int32_t kMinRingFrames = 8192;
  // Nor more: a host may announce any int32 block size. Blocks longer than the
  // rings are rendered in pieces of at most ringSize frames.
  static constexpr int32_t kMaxRingFrames = 65536;
  // Consecutive quiet frames after which the model sleeps.
  static constexpr int64_t kSleepThreshold = 8192;
  // Rates the model's own time constants accept; outside them frame counts
  // would overflow or vanish.
  static constexpr double kMinWorkingRate = 1000.0;
  static constexpr double kMaxWorkingRate = 1000000.0;
  // Parameters written by the model itself: bits 16, 17 and 19.
  static constexpr uint32_t kMeterMask = 0xB0000u;
  // The four band gains, which show the hardware's actual gain: bits 5, 8, 11, 14.
  static constexpr uint32_t kBandGainMask = 0x4920u;

  ModelQuilletEQ();
  ~ModelQuilletEQ() override;

  void prepare(int maxBlockSize, double sampleRate) override;
  void reset() override;
  void process(const mpc::ProcessContext& context) override;
  bool formatParameter(int index, float plainValue, std::string& text) override;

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

  void applyPowerBypass(float* const* outputs, int numOutputs, int numFrames, bool powerIsOn);
  void updateMeters(int numFrames, int numChannels, int64_t startTime, bool onlyIfChanged,
                    double sumSquares);
  void reportLoadMeter(int index, bool onlyIfChanged, float percent);
  void announceParameters();

  // Derived targets of the model's own gain stage.
  float outputGainTarget() const;
  float polarityTarget() const;
  bool powerSwitchOn() const;

  static bool isMeter(int index) { return index < 20 && ((kMeterMask >> index) & 1u) != 0; }

  // Processing state, in the order the model's lifecycle sets it up.
  double workingRate = 44100.0;
  double loadSeconds = 0.0;
  double loadPeak = 0.0;
  double vuMeanSquare = 0.0;
  float polarity = 1.0f;
  float lastVuLevel = -1000.0f;
  int32_t vuFrames = 0;
  // The VU's decay over a block depends only on the block length at a given
  // rate: kept for the last length seen (0: none since prepare).
  int32_t vuDecayFrames = 0;
  double vuDecay = 1.0;
  int32_t loadFrames = 0;
  std::unique_ptr<FilterEngine> engine;
  bool engineReady = false;
  bool announcePending = false;
  float outputGain = 1.0f;
  float gainSmoothing = 0.0f;
  std::vector<float> dryRing[2];
  int32_t ringSize = 0;
  int32_t ringMask = 0;
  int32_t writePosition = 0;
  int32_t blockStart = 0;
  float bypassStep = 0.0f;
  float bypassMix = 1.0f;
  bool powerOn = true;
  int32_t bypassHold = 0;
  int32_t bypassHoldLength = 0;
  float lastLoadAverage = -1.0f;
  float lastLoadPeak = -1.0f;
  float sleepSnapshot[kNumParameters] = {};
  int64_t quietFrames = 0;
  bool asleep = false;

 private:
  void addParameterSet();
  void addFactoryPrograms();

  // One block of at most ringSize frames: everything process does.
  void renderBlock(const mpc::ProcessContext& context);
  bool parametersMatchSnapshot() const;
  void takeSleepSnapshot();
  float plainValue(int index) const;
  // Stores a meter's normalised value and tells the host.
  void storeMeter(int index, float normalised);
  void announce(int index, float normalised);
};

// Monotonic clock reading in nanoseconds, for the processing-load meters.
int64_t steadyNanoseconds();

}  // namespace quillet
