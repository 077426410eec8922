// Runs interleaved audio through a started plug-in one block at a time,
// applying parameter automation at the first frame of every block.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/quillet/plugin_host.h"
#include "tools/quillet/plugin_settings.h"

namespace quillet_cli {

class BlockRenderer {
 public:
  // File channels go to the plug-in's inputs in order (a mono file feeds every
  // input); the plug-in's first outputs come back as the file's channels.
  BlockRenderer(PluginHost& host, int fileChannels, int32_t blockSize);

  void setAutomation(std::vector<ParameterAutomation> automation) { automation_ = std::move(automation); }

  // Up to blockSize frames, interleaved with fileChannels channels in and out.
  void process(const float* input, float* output, int32_t frames);
  // A whole signal, block by block.
  std::vector<float> processAll(const std::vector<float>& input);

  int64_t position() const { return position_; }

 private:
  PluginHost& host_;
  int fileChannels_;
  int32_t blockSize_;
  int64_t position_ = 0;
  std::vector<std::vector<float>> inputs_, outputs_;
  std::vector<float*> inputPointers_, outputPointers_;
  std::vector<ParameterAutomation> automation_;
};

}  // namespace quillet_cli
