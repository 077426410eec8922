// The three meters the model reports as parameters: the VU reading of the
// output and the average and peak processing load.
#include <chrono>
#include <cmath>

#include "engine/portable_math.h"
#include "model/level_math.h"
#include "model/model_quillet_eq.h"

namespace quillet {
namespace {

float clampFloat(float value, float low, float high) {
  if (!(value >= low)) return low;  // NaN reads as the bottom of the scale
  return value > high ? high : value;
}

}  // namespace

int64_t steadyNanoseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

void ModelQuilletEQ::storeMeter(int index, float normalised) {
  setParameterNormalised(index, normalised);
  announce(index, normalised);
}

void ModelQuilletEQ::updateMeters(int numFrames, int numChannels, int64_t startTime,
                                  bool onlyIfChanged, double sumSquares) {
  const double rate = workingRate;
  if (numFrames >= 1 && numChannels >= 1) {
    // A one-pole average of the mean square with a 300 ms time constant,
    // exact for any block length.
    if (numFrames != vuDecayFrames) {
      vuDecay = portableExp(static_cast<double>(numFrames) / (rate * -0.3));
      vuDecayFrames = numFrames;
    }
    const double k = vuDecay;
    const double blockMeanSquare =
        sumSquares / (static_cast<double>(numFrames) * static_cast<double>(numChannels));
    vuMeanSquare = vuMeanSquare + (1.0 - k) * (blockMeanSquare - vuMeanSquare);
    // Nothing non-finite may stay in the average: the next finite block
    // starts it afresh.
    if (!std::isfinite(vuMeanSquare)) vuMeanSquare = 0.0;

    vuFrames += numFrames;
    if (vuFrames >= static_cast<int32_t>(0.04 * rate)) {
      vuFrames = 0;
      // 0 VU is a mean square 18 dB below full scale.
      const float level = clampFloat(
          static_cast<float>(10.0 * portableLog10(vuMeanSquare + 1e-12) + 18.0), -40.0f, 6.0f);
      if (std::fabs(level - lastVuLevel) >= 0.1f) {
        lastVuLevel = level;
        storeMeter(kVu, clampFloat((level + 40.0f) / 46.0f, 0.0f, 1.0f));
      }
    }
  }

  // The span measured covers process from its start up to here.
  const double elapsed = static_cast<double>(steadyNanoseconds() - startTime) / 1e9;
  const double blockLoad = numFrames >= 1 ? elapsed * 100.0 * rate / numFrames : 0.0;
  loadSeconds += elapsed;
  loadFrames += numFrames;
  if (blockLoad > loadPeak) loadPeak = blockLoad;
  if (loadFrames >= static_cast<int32_t>(rate)) {
    reportLoadMeter(kDspAverage, onlyIfChanged,
                    static_cast<float>(loadSeconds * 100.0 * rate / loadFrames));
    reportLoadMeter(kDspPeak, onlyIfChanged, static_cast<float>(loadPeak));
    loadFrames = 0;
    loadSeconds = 0.0;
    loadPeak = 0.0;
  }
}

void ModelQuilletEQ::reportLoadMeter(int index, bool onlyIfChanged, float percent) {
  const float value = clampFloat(percent, 0.0f, 100.0f);
  float& last = index == kDspAverage ? lastLoadAverage : lastLoadPeak;
  if (onlyIfChanged && std::fabs(value - last) < 0.05f) return;
  last = value;
  storeMeter(index, clampFloat(value / 100.0f, 0.0f, 1.0f));
}

}  // namespace quillet
