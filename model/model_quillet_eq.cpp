#include "model/model_quillet_eq.h"

#include <algorithm>

namespace quillet {

ModelQuilletEQ::ModelQuilletEQ() {
  effectName = "Model Quillet EQ";
  vendorName = "Lantern Audio";
  uniqueId = 0x516C5678;  // 'QlVx'
  version = 1002;
  isSynth = false;
  numInputs = 2;
  numOutputs = 2;
  receivesMidi = false;
  sendsMidi = false;
  initialDelay = 0;
  tailSize = 44100;
  sampleRate = 44100.0;
  maxBlockSize = 128;
  currentProgram = 0;

  engine = std::make_unique<FilterEngine>();

  addParameterSet();
  addFactoryPrograms();
}

ModelQuilletEQ::~ModelQuilletEQ() = default;

// For now the model is a straight wire: each output channel carries its input
// channel unchanged (the frame has already cleared outputs that have no input).
void ModelQuilletEQ::process(const mpc::ProcessContext& context) {
  if (context.inputs == nullptr || context.outputs == nullptr) return;
  const int channels = std::min(context.numInputs, context.numOutputs);
  for (int c = 0; c < channels; ++c) {
    const float* input = context.inputs[c];
    float* output = context.outputs[c];
    if (input == nullptr || output == nullptr || input == output) continue;
    std::copy(input, input + context.numFrames, output);
  }
}

}  // namespace quillet

mpc::Plugin* mpc::createPlugin() { return new quillet::ModelQuilletEQ(); }
