// The console equaliser: the one concrete plug-in of this library.
#pragma once

#include <cstdint>
#include <memory>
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

  ModelQuilletEQ();
  ~ModelQuilletEQ() override;

  void process(const mpc::ProcessContext& context) override;

  // Processing state, in the order the model's lifecycle sets it up.
  double workingRate = 44100.0;
  double loadSeconds = 0.0;
  double loadPeak = 0.0;
  double vuMeanSquare = 0.0;
  float polarity = 1.0f;
  float lastVuLevel = -1000.0f;
  int32_t vuFrames = 0;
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
};

}  // namespace quillet
