#include "model/meters.h"

#include <chrono>
#include <cmath>

#include "model/level_math.h"
#include "model/parameter_indices.h"
#include "numeric/portable_math.h"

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

void Meters::prepare(double workingRate) {
  workingRate_ = workingRate;
  loadSeconds_ = 0.0;
  loadPeak_ = 0.0;
  vuMeanSquare_ = 0.0;
  vuFrames_ = 0;
  vuDecayFrames_ = 0;
  loadFrames_ = 0;
  lastVuLevel_ = -1000.0f;
  lastLoadAverage_ = -1.0f;
  lastLoadPeak_ = -1.0f;
}

void Meters::update(int numFrames, int numChannels, int64_t startTime, bool onlyIfChanged,
                    double sumSquares, MeterOutput& output) {
  const double rate = workingRate_;
  if (numFrames >= 1 && numChannels >= 1) {
    // A one-pole average of the mean square with a 300 ms time constant,
    // exact for any block length.
    if (numFrames != vuDecayFrames_) {
      vuDecay_ = portableExp(static_cast<double>(numFrames) / (rate * -0.3));
      vuDecayFrames_ = numFrames;
    }
    const double k = vuDecay_;
    const double blockMeanSquare =
        sumSquares / (static_cast<double>(numFrames) * static_cast<double>(numChannels));
    vuMeanSquare_ = vuMeanSquare_ + (1.0 - k) * (blockMeanSquare - vuMeanSquare_);
    // Nothing non-finite may stay in the average: the next finite block
    // starts it afresh.
    if (!std::isfinite(vuMeanSquare_)) vuMeanSquare_ = 0.0;

    vuFrames_ += numFrames;
    if (vuFrames_ >= static_cast<int32_t>(0.04 * rate)) {
      vuFrames_ = 0;
      // 0 VU is a mean square 18 dB below full scale.
      const float level = clampFloat(
          static_cast<float>(10.0 * portableLog10(vuMeanSquare_ + 1e-12) + 18.0), -40.0f, 6.0f);
      if (std::fabs(level - lastVuLevel_) >= 0.1f) {
        lastVuLevel_ = level;
        output.showMeter(kVu, clampFloat((level + 40.0f) / 46.0f, 0.0f, 1.0f));
      }
    }
  }

  // The span measured covers process from its start up to here.
  const double elapsed = static_cast<double>(steadyNanoseconds() - startTime) / 1e9;
  const double blockLoad = numFrames >= 1 ? elapsed * 100.0 * rate / numFrames : 0.0;
  loadSeconds_ += elapsed;
  loadFrames_ += numFrames;
  if (blockLoad > loadPeak_) loadPeak_ = blockLoad;
  if (loadFrames_ >= static_cast<int32_t>(rate)) {
    reportLoadMeter(kDspAverage, onlyIfChanged,
                    static_cast<float>(loadSeconds_ * 100.0 * rate / loadFrames_), output);
    reportLoadMeter(kDspPeak, onlyIfChanged, static_cast<float>(loadPeak_), output);
    loadFrames_ = 0;
    loadSeconds_ = 0.0;
    loadPeak_ = 0.0;
  }
}

void Meters::reportLoadMeter(int index, bool onlyIfChanged, float percent, MeterOutput& output) {
  const float value = clampFloat(percent, 0.0f, 100.0f);
  float& last = index == kDspAverage ? lastLoadAverage_ : lastLoadPeak_;
  if (onlyIfChanged && std::fabs(value - last) < 0.05f) return;
  last = value;
  output.showMeter(index, clampFloat(value / 100.0f, 0.0f, 1.0f));
}

}  // namespace quillet
