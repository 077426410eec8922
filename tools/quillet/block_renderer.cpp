/*
 * Converts between the interleaved audio of files and the separate channel buffers a plug-in works
 * on. Each process() call applies the automation for the current position, spreads the input over
 * the plug-in's inputs, runs the host and gathers the outputs again. The position carries over
 * from call to call, so blocks must come in playing order.
 */
#include "tools/quillet/block_renderer.h"

#include <algorithm>

namespace quillet_cli {

BlockRenderer::BlockRenderer(PluginHost& host, int fileChannels, int32_t blockSize)
    : host_(host), fileChannels_(fileChannels), blockSize_(blockSize) {
  const AEffect* e = host.effect();
  // Some plug-ins write to more channels than they declare; a spare pair
  // of buffers costs nothing.
  const int inputs = std::max(e->numInputs, 2);
  const int outputs = std::max(e->numOutputs, 2);
  inputs_.assign(static_cast<size_t>(inputs), std::vector<float>(static_cast<size_t>(blockSize), 0.0f));
  outputs_.assign(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(blockSize), 0.0f));
  // The pointers stay valid because neither the outer vectors nor the channel buffers are resized
  // after this.
  for (auto& channel : inputs_) inputPointers_.push_back(channel.data());
  for (auto& channel : outputs_) outputPointers_.push_back(channel.data());
}

void BlockRenderer::process(const float* input, float* output, int32_t frames) {
  // The time of the block's first frame: at 48000 Hz with blocks of 512, the second block is at
  // about 0.0107 s. Automation therefore moves in steps of one block.
  const double seconds = static_cast<double>(position_) / host_.sampleRate();
  for (ParameterAutomation& automation : automation_) automation.apply(host_, seconds);

  const int pluginInputs = host_.effect()->numInputs;
  for (int c = 0; c < static_cast<int>(inputs_.size()); ++c) {
    float* channel = inputs_[static_cast<size_t>(c)].data();
    if (c >= pluginInputs) {
      std::fill(channel, channel + frames, 0.0f);
      continue;
    }
    // Inputs beyond the file's channels repeat its last one: with a stereo file, a third input
    // gets channel 1.
    const int source = std::min(c, fileChannels_ - 1);
    for (int32_t i = 0; i < frames; ++i) channel[i] = input[static_cast<size_t>(i) * fileChannels_ + source];
  }
  // Cleared so that an output the plug-in leaves unwritten is silent instead of repeating the
  // previous block.
  for (auto& channel : outputs_) std::fill(channel.begin(), channel.begin() + frames, 0.0f);
  host_.process(inputPointers_.data(), outputPointers_.data(), frames);

  // At least 1, so that the index below cannot become -1 when no outputs are declared. A single
  // output is copied to both channels of a stereo file.
  const int pluginOutputs = std::max(host_.effect()->numOutputs, 1);
  for (int c = 0; c < fileChannels_; ++c) {
    const float* channel = outputs_[static_cast<size_t>(std::min(c, pluginOutputs - 1))].data();
    for (int32_t i = 0; i < frames; ++i) output[static_cast<size_t>(i) * fileChannels_ + c] = channel[i];
  }
  position_ += frames;
}

std::vector<float> BlockRenderer::processAll(const std::vector<float>& input) {
  const int64_t frames = static_cast<int64_t>(input.size()) / fileChannels_;
  std::vector<float> output(input.size(), 0.0f);
  for (int64_t start = 0; start < frames; start += blockSize_) {
    // The last block may be short: 1000 frames in blocks of 512 run as 512 and 488.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(blockSize_, frames - start));
    process(input.data() + start * fileChannels_, output.data() + start * fileChannels_, n);
  }
  return output;
}

}  // namespace quillet_cli
