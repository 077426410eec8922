// The three meters the model reports as parameters: the VU reading of the
// output (300 ms ballistics) and the average and peak processing load over
// each second of audio.
#pragma once

#include <cstdint>

namespace quillet {

// Where the meters put a reading: the parameter's cell, then the host.
class MeterOutput {
 public:
  virtual void showMeter(int index, float normalised) = 0;

 protected:
  ~MeterOutput() = default;
};

class Meters {
 public:
  // Clears the ballistics and the load window for the rate the model works
  // at; the next readings are reported whatever they are.
  void prepare(double workingRate);
  // Feeds one block: its frame and channel counts, the clock reading taken at
  // its start and the sum of its squared output samples. onlyIfChanged: the
  // load meters report only a change (the block was rendered asleep).
  void update(int numFrames, int numChannels, int64_t startTime, bool onlyIfChanged,
              double sumSquares, MeterOutput& output);


 private:
  void reportLoadMeter(int index, bool onlyIfChanged, float percent, MeterOutput& output);

  double workingRate_ = 44100.0;
  double loadSeconds_ = 0.0;
  double loadPeak_ = 0.0;
  double vuMeanSquare_ = 0.0;
  float lastVuLevel_ = -1000.0f;
  int32_t vuFrames_ = 0;
  // The VU's decay over a block depends only on the block length at a given
  // rate: kept for the last length seen (0: none since prepare).
  int32_t vuDecayFrames_ = 0;
  double vuDecay_ = 1.0;
  int32_t loadFrames_ = 0;
  float lastLoadAverage_ = -1.0f;
  float lastLoadPeak_ = -1.0f;
};

// Monotonic clock reading in nanoseconds, for the processing-load meters.
int64_t steadyNanoseconds();

}  // namespace quillet
