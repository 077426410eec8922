// One audio block, as the model orchestrates its parts: the sleep gate, the
// dry copy for the Power bypass, the engine, the output gain stage, the Power
// crossfade, the meter feed and the announcement after a reset.
#include <algorithm>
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
bool inputIsSilent(const mpc::ProcessContext& context, int32_t frames, InstructionSet instructions) {
  const float* left = inputChannel(context, 0);
  const float* right = inputChannel(context, 1);
  return (left == nullptr || channelIsSilent(left, frames, instructions)) &&
         (right == nullptr || right == left || channelIsSilent(right, frames, instructions));
}

// Each handled output channel starts as its own input, so that the engine
// filters the outputs in place; a missing input gives silence.
void copyInputToOutput(const mpc::ProcessContext& context, int channels) {
  const int32_t frames = context.numFrames;
  for (int c = 0; c < channels; ++c) {
    float* output = context.outputs[c];
    if (output == nullptr) continue;
    const float* input = c < context.numInputs && context.inputs != nullptr ? context.inputs[c] : nullptr;
    if (input == nullptr) {
      std::fill(output, output + frames, 0.0f);
    } else if (input != output) {
      std::memcpy(output, input, sizeof(float) * static_cast<size_t>(frames));
    }
  }
}

}  // namespace

// The frame never hands over more frames than the dry rings hold (see
// PowerBypass), so a block's dry signal is whole until the crossfade reads it.
void ModelQuilletEQ::process(const mpc::ProcessContext& context) {
  if (context.numOutputs < 1 || context.outputs == nullptr) return;
  const int32_t frames = context.numFrames;
  const int channels = std::min(context.numOutputs, 2);
  float* const* outputs = context.outputs;
  const int64_t startTime = steadyNanoseconds();

  const bool inputSilent = inputIsSilent(context, frames, engine_->instructions());
  if (sleepGate_.staysAsleep(inputSilent, *this)) {
    for (int c = 0; c < channels; ++c) {
      float* output = outputs[c];
      // The frame has cleared every output that is not also an input; a shared
      // buffer still holds the input's (silent, maybe -0.0) samples.
      if (output != nullptr && context.isInput(output)) std::fill(output, output + frames, 0.0f);
    }
    meters_.update(frames, channels, startTime, true, 0.0, *this);
    if (announcePending_) announceParameters();
    return;
  }
  sleepGate_.wake();

  powerBypass_.recordDry(inputChannel(context, 0), inputChannel(context, 1), frames);
  powerBypass_.latch(powerSwitchOn());
  copyInputToOutput(context, channels);

  // Channels the model handles and can write: a null output channel is left
  // out rather than dereferenced.
  float* channel[2] = {nullptr, nullptr};
  int usable = 0;
  for (int c = 0; c < channels; ++c) {
    if (outputs[c] != nullptr) channel[usable++] = outputs[c];
  }

  if (engineReady_) {
    applyParameters();
    if (usable > 0) engine_->processBlock(channel, usable, frames);
  }

  const float gainTarget = outputGainTarget();
  const float polarityGoal = polarityTarget();
  const float peak = gainStage_.apply(channel, usable, frames, gainTarget, polarityGoal);
  const bool outputQuiet = peak < 1e-7f;

  powerBypass_.apply(outputs, context.numOutputs, frames, powerSwitchOn());
  powerBypass_.endBlock(frames);

  meters_.update(frames, channels, startTime, false,
                 squaredEnergy(channel, usable, frames, engine_->instructions()), *this);

  const bool quiet = inputSilent && outputQuiet && gainStage_.isAt(gainTarget, polarityGoal) &&
                     !powerBypass_.isHolding();
  sleepGate_.countBlock(quiet && (!engineReady_ || engine_->isSettled()), frames, *this);

  if (announcePending_) announceParameters();
}

void ModelQuilletEQ::showMeter(int index, float normalised) {
  setParameterNormalised(index, normalised);
  announceParameter(index, normalised);
}

void ModelQuilletEQ::announceParameters() {
  announcePending_ = false;
  const int count = std::min(numParameters(), kNumParameters);
  for (int i = 0; i < count; ++i) {
    if (!isMeter(i)) announceParameter(i, getParameterNormalised(i));
  }
}

}  // namespace quillet
