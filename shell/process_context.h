// What the model receives for one audio block. Lives on the stack of the audio
// callback and is valid only during the call of process.
#pragma once

#include <cstdint>

#include "shell/midi_event.h"

namespace mpc {

struct ProcessContext {
  // The host's channel tables as passed (inputs may be null), or, when the host
  // named a buffer twice or the block was handed over in stretches, tables
  // of the same shape in which no output is another channel's input and no
  // two outputs share a buffer. Every output that is not also an input
  // arrives cleared.
  float** inputs = nullptr;
  float** outputs = nullptr;
  int32_t numInputs = 0;       // the plug-in's channel counts, not the host's
  int32_t numOutputs = 0;
  int32_t numFrames = 0;       // at least 1
  const MidiEvent* events = nullptr;  // sorted by offset, offsets below numFrames
  int32_t numEvents = 0;
  double sampleRate = 0.0;

  // Host transport; the defaults stand when the host gives no time information.
  bool hasTransport = false;
  bool isPlaying = false;
  bool isRecording = false;
  bool isCycleActive = false;
  bool tempoValid = false;
  bool ppqValid = false;
  double tempo = 120.0;
  double ppqPosition = 0.0;
  double barStartPosition = 0.0;
  double cycleStart = 0.0;
  double cycleEnd = 0.0;
  double samplePosition = 0.0;
  int32_t timeSigNumerator = 4;
  int32_t timeSigDenominator = 4;

  // True when `buffer` is one of the input channels (in-place processing).
  bool isInput(const float* buffer) const {
    for (int32_t i = 0; inputs != nullptr && i < numInputs; ++i) {
      if (inputs[i] == buffer) return true;
    }
    return false;
  }
};

}  // namespace mpc
