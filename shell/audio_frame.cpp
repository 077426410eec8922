// The real-time side of the record: parameter values and audio blocks. Nothing
// here allocates, locks or calls the system.
#include <algorithm>

#include "shell/effect_callbacks.h"
#include "shell/flush_to_zero_scope.h"
#include "shell/plugin.h"

namespace mpc {
namespace {

Plugin* pluginOf(AEffect* effect) {
  return effect != nullptr ? static_cast<Plugin*>(effect->object) : nullptr;
}

// Stable: events with equal offsets keep their arrival order.
void sortByOffset(MidiEvent* events, int32_t count) {
  for (int32_t i = 1; i < count; ++i) {
    const MidiEvent event = events[i];
    int32_t j = i;
    for (; j > 0 && events[j - 1].offset > event.offset; --j) events[j] = events[j - 1];
    events[j] = event;
  }
}

constexpr intptr_t kTimeInfoRequest =
    kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;

void readTransport(const VstTimeInfo& time, ProcessContext& context) {
  const int32_t flags = time.flags;
  context.hasTransport = true;
  context.isPlaying = (flags & kVstTransportPlaying) != 0;
  context.isRecording = (flags & kVstTransportRecording) != 0;
  context.isCycleActive = (flags & kVstTransportCycleActive) != 0;
  context.tempoValid = (flags & kVstTempoValid) != 0;
  context.ppqValid = (flags & kVstPpqPosValid) != 0;
  if (context.tempoValid) context.tempo = time.tempo;
  if (context.ppqValid) context.ppqPosition = time.ppqPos;
  if ((flags & kVstBarsValid) != 0) context.barStartPosition = time.barStartPos;
  if ((flags & kVstCyclePosValid) != 0) {
    context.cycleStart = time.cycleStartPos;
    context.cycleEnd = time.cycleEndPos;
  }
  context.samplePosition = time.samplePos;
  if ((flags & kVstTimeSigValid) != 0) {
    context.timeSigNumerator = time.timeSigNumerator;
    context.timeSigDenominator = time.timeSigDenominator;
  }
}

}  // namespace

void effectSetParameter(AEffect* effect, int32_t index, float value) {
  if (Plugin* plugin = pluginOf(effect)) plugin->setParameterNormalised(index, value);
}

float effectGetParameter(AEffect* effect, int32_t index) {
  Plugin* plugin = pluginOf(effect);
  return plugin != nullptr ? plugin->getParameterNormalised(index) : 0.0f;
}

void effectProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t numFrames) {
  if (Plugin* plugin = pluginOf(effect)) plugin->processBlock(inputs, outputs, numFrames);
}

void Plugin::processBlock(float** inputs, float** outputs, int32_t numFrames) {
  // A block without frames, or without an output table to write to, is not a
  // block: nothing is prepared, reset, asked or consumed.
  if (numFrames < 1 || outputs == nullptr) return;

  FlushToZeroScope flushToZero;

  if (!prepared) prepareProcessing(maxBlockSize > 0 ? maxBlockSize : numFrames);
  if (resetPending.exchange(false, std::memory_order_acq_rel)) reset();
  if (numFrames > maxBlockSize) maxBlockSize = numFrames;

  ProcessContext context;
  context.inputs = inputs;
  context.outputs = outputs;
  context.numInputs = numInputs;
  context.numOutputs = numOutputs;
  context.numFrames = numFrames;
  context.events = midiEvents.data();
  context.numEvents = numMidiEvents;
  context.sampleRate = sampleRate;

  sortByOffset(midiEvents.data(), numMidiEvents);
  for (int32_t i = 0; i < numMidiEvents; ++i) {
    MidiEvent& event = midiEvents[static_cast<size_t>(i)];
    if (event.offset >= numFrames) event.offset = numFrames - 1;
  }

  if (hostCallback != nullptr && effect != nullptr) {
    const intptr_t answer = hostCallback(effect, audioMasterGetTime, 0, kTimeInfoRequest, nullptr, 0.0f);
    if (answer != 0) readTransport(*reinterpret_cast<const VstTimeInfo*>(answer), context);
  }

  // prepare() has run: the slice is known, whether or not the copies could
  // be had.
  const int32_t slice = blockBuffers.sliceFrames();
  const bool sharesBuffers = blockBuffers.hasScratch() && blockBuffers.sharesBuffers(inputs, outputs);
  if (!sharesBuffers && numFrames <= slice) {
    clearOutputs(context);
    process(context);
  } else {
    // Consecutive slices, each with its own events (offsets from the slice's
    // start) and its own sample position.
    int32_t firstEvent = 0;
    for (int32_t offset = 0; offset < numFrames; offset += slice) {
      ProcessContext part = context;
      part.numInputs = std::min(numInputs, BlockBuffers::kMaxChannels);
      part.numOutputs = std::min(numOutputs, BlockBuffers::kMaxChannels);
      part.numFrames = std::min(slice, numFrames - offset);
      blockBuffers.select(inputs, outputs, offset, part.numFrames, sharesBuffers, part.inputs, part.outputs);
      int32_t endEvent = firstEvent;
      for (; endEvent < numMidiEvents && midiEvents[static_cast<size_t>(endEvent)].offset < offset + part.numFrames;
           ++endEvent) {
        midiEvents[static_cast<size_t>(endEvent)].offset -= offset;
      }
      part.events = midiEvents.data() + firstEvent;
      part.numEvents = endEvent - firstEvent;
      firstEvent = endEvent;
      if (part.hasTransport) part.samplePosition += offset;
      clearOutputs(part);
      process(part);
    }
  }
  numMidiEvents = 0;
}

// Outputs that are not also inputs start the block as zeros; a shared buffer
// keeps its input.
void Plugin::clearOutputs(const ProcessContext& context) {
  for (int32_t c = 0; c < context.numOutputs; ++c) {
    float* output = context.outputs[c];
    if (output != nullptr && !context.isInput(output)) std::fill(output, output + context.numFrames, 0.0f);
  }
}

}  // namespace mpc
