// One audio block: sleep, the dry copy for the Power bypass, the engine, the
// smoothed output gain and polarity, the Power crossfade, the meter feed and
// the announcement after a reset.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "model/model_quillet_eq.h"
#include "model/sample_loops.h"

namespace quillet {
namespace {

// A block's input as the model reads it: a missing or null channel is silence.
// A single input feeds both channels.
const float* inputChannel(const mpc::ProcessContext& context, int channel) {
  if (context.inputs == nullptr || context.numInputs < 1) return nullptr;
  if (channel == 1 && context.numInputs < 2) return context.inputs[0];
  return context.inputs[channel];
}

// Silent means every sample of both channels zero (-0.0 included); a NaN is
// not silent. A missing channel is silent, the other one still counts.
bool inputIsSilent(const mpc::ProcessContext& context, int32_t frames) {
  const float* left = inputChannel(context, 0);
  const float* right = inputChannel(context, 1);
  return (left == nullptr || channelIsSilent(left, frames)) &&
         (right == nullptr || right == left || channelIsSilent(right, frames));
}

// Copies frames into a ring at `position`, wrapping at its end; a null source
// writes zeros.
void writeRing(std::vector<float>& ring, int32_t position, int32_t mask, const float* source,
               int32_t frames) {
  const int32_t size = mask + 1;
  const int32_t first = std::min(frames, size - position);
  float* head = ring.data() + position;
  float* wrapped = ring.data();
  if (source != nullptr) {
    std::memcpy(head, source, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(wrapped, source + first, sizeof(float) * static_cast<size_t>(frames - first));
  } else {
    std::fill(head, head + first, 0.0f);
    std::fill(wrapped, wrapped + (frames - first), 0.0f);
  }
}

// One step of the 20 ms one-pole, snapping to the target within 1e-4. Above
// a gain of 2 (Output beyond +6 dB) a step of the one-pole falls below half a
// float unit while still more than 1e-4 away: the value would freeze short of
// its target for good, and the model could never fall asleep. A step that no
// longer moves the value snaps as well.
float glide(float value, float target, float smoothing) {
  const float next = std::fmaf(smoothing, target - value, value);
  if (next == value || std::fabs(target - next) < 0.0001f) return target;
  return next;
}

}  // namespace

void ModelQuilletEQ::process(const mpc::ProcessContext& context) {
  if (context.numOutputs < 1 || context.outputs == nullptr) return;
  const int32_t longest = ringSize > 0 ? ringSize : kMaxRingFrames;
  if (context.numFrames <= longest) {
    renderBlock(context);
    return;
  }

  // A block longer than the dry rings would overwrite its own dry signal
  // before the Power crossfade reads it: render it as consecutive shorter
  // blocks, each as the host could have sent it.
  float* inputs[2] = {nullptr, nullptr};
  float* outputs[2] = {nullptr, nullptr};
  mpc::ProcessContext piece = context;
  piece.numInputs = std::min(context.numInputs, 2);
  piece.numOutputs = std::min(context.numOutputs, 2);
  piece.inputs = context.inputs != nullptr ? inputs : nullptr;
  piece.outputs = outputs;
  for (int32_t offset = 0; offset < context.numFrames; offset += longest) {
    for (int c = 0; c < piece.numInputs && context.inputs != nullptr; ++c) {
      inputs[c] = context.inputs[c] != nullptr ? context.inputs[c] + offset : nullptr;
    }
    for (int c = 0; c < piece.numOutputs; ++c) {
      outputs[c] = context.outputs[c] != nullptr ? context.outputs[c] + offset : nullptr;
    }
    piece.numFrames = std::min(longest, context.numFrames - offset);
    renderBlock(piece);
  }
}

void ModelQuilletEQ::renderBlock(const mpc::ProcessContext& context) {
  const int32_t frames = context.numFrames;
  const int channels = std::min(context.numOutputs, 2);
  float* const* outputs = context.outputs;
  const int64_t startTime = steadyNanoseconds();

  const bool inputSilent = inputIsSilent(context, frames);
  if (inputSilent && asleep && parametersMatchSnapshot()) {
    for (int c = 0; c < channels; ++c) {
      float* output = outputs[c];
      // The frame has cleared every output that is not also an input; a shared
      // buffer still holds the input's (silent, maybe -0.0) samples.
      if (output != nullptr && context.isInput(output)) std::fill(output, output + frames, 0.0f);
    }
    updateMeters(frames, channels, startTime, true, 0.0);
    if (announcePending) {
      announcePending = false;
      announceParameters();
    }
    return;
  }
  asleep = false;

  if (ringSize != 0) {
    blockStart = writePosition;
    for (int c = 0; c < 2; ++c) {
      writeRing(dryRing[c], writePosition, ringMask, inputChannel(context, c), frames);
    }
    writePosition = (writePosition + frames) & ringMask;
  }

  const bool powerIsOn = powerSwitchOn();
  if (powerIsOn != powerOn) {
    powerOn = powerIsOn;
    bypassHold = bypassHoldLength;
  }

  for (int c = 0; c < channels; ++c) {
    float* output = outputs[c];
    if (output == nullptr) continue;
    const float* input = c < context.numInputs && context.inputs != nullptr ? context.inputs[c] : nullptr;
    if (input == nullptr) {
      std::fill(output, output + frames, 0.0f);
    } else if (input != output) {
      std::memcpy(output, input, sizeof(float) * static_cast<size_t>(frames));
    }
  }

  // Channels the model handles and can write: a null output channel is left
  // out rather than dereferenced.
  float* channel[2] = {nullptr, nullptr};
  int usable = 0;
  for (int c = 0; c < channels; ++c) {
    if (outputs[c] != nullptr) channel[usable++] = outputs[c];
  }

  if (engineReady) {
    applyParameters();
    if (usable > 0) engine->processBlock(channel, usable, frames);
  }

  const float gainTarget = outputGainTarget();
  const float polarityGoal = polarityTarget();
  float peak = 0.0f;
  if (outputGain == gainTarget && polarity == polarityGoal) {
    // At its target a glide stays there: every frame has the same factor.
    peak = applySettledFactor(channel, usable, frames, outputGain * polarity);
  } else {
    for (int32_t i = 0; i < frames; ++i) {
      outputGain = glide(outputGain, gainTarget, gainSmoothing);
      polarity = glide(polarity, polarityGoal, gainSmoothing);
      const float factor = outputGain * polarity;
      for (int c = 0; c < usable; ++c) {
        float& sample = channel[c][i];
        sample *= factor;
        const float magnitude = std::fabs(sample);
        if (magnitude > peak) peak = magnitude;
      }
    }
  }
  const bool outputQuiet = peak < 1e-7f;

  applyPowerBypass(outputs, context.numOutputs, frames, powerSwitchOn());
  bypassHold = bypassHold > frames ? bypassHold - frames : 0;

  updateMeters(frames, channels, startTime, false, squaredEnergy(channel, usable, frames));

  if (inputSilent && outputQuiet && outputGain == gainTarget && polarity == polarityGoal &&
      bypassHold == 0) {
    quietFrames = engineReady && !engine->isSettled() ? 0 : quietFrames + frames;
  } else {
    quietFrames = 0;
  }
  if (quietFrames >= kSleepThreshold) {
    asleep = true;
    takeSleepSnapshot();
  }

  if (announcePending) {
    announcePending = false;
    announceParameters();
  }
}

bool ModelQuilletEQ::parametersMatchSnapshot() const {
  const int count = std::min(numParameters(), kNumParameters);
  for (int i = 0; i < count; ++i) {
    if (isMeter(i)) continue;
    if (parameterValues[static_cast<size_t>(i)]->load(std::memory_order_relaxed) != sleepSnapshot[i]) {
      return false;
    }
  }
  return true;
}

void ModelQuilletEQ::takeSleepSnapshot() {
  const int count = std::min(numParameters(), kNumParameters);
  for (int i = 0; i < count; ++i) sleepSnapshot[i] = isMeter(i) ? 0.0f : getParameterNormalised(i);
}

void ModelQuilletEQ::announce(int index, float normalised) {
  if (hostCallback == nullptr || effect == nullptr) return;
  hostCallback(effect, audioMasterAutomate, index, 0, nullptr, normalised);
}

void ModelQuilletEQ::announceParameters() {
  const int count = std::min(numParameters(), kNumParameters);
  for (int i = 0; i < count; ++i) {
    if (!isMeter(i)) announce(i, getParameterNormalised(i));
  }
}

}  // namespace quillet
