// A plug-in built on mpc::Plugin that records what the shell calls, for tests
// of the shell that the equaliser cannot show.
#pragma once

#include <string>
#include <vector>

#include "shell/flush_to_zero_scope.h"
#include "shell/plugin.h"

// Stands in for a real plug-in and records what the shell passes to its overrides. Lifecycle
// calls, blocks and state loads write to one log, so a test can check their order relative to each
// other; blocks, parameter changes and loaded bytes also go to vectors of their own. The test
// fills extra beforehand, and saveExtraState hands it out.
struct SeenBlock {
  mpc::ProcessContext context;
  std::vector<mpc::MidiEvent> events;
  std::vector<float> firstOutputAtStart;
  mpc::FlushToZeroScope::ControlWord controlRegister;
};

class FakePlugin : public mpc::Plugin {
 public:
  FakePlugin() {
    effectName = "Fake";
    vendorName = "Tests";
    uniqueId = 0x46616b65;
    version = 7;
    tailSize = 10;
  }

  void prepare(int blockSize, double rate) override {
    log.push_back("prepare " + std::to_string(blockSize) + " " + std::to_string(static_cast<int>(rate)));
  }
  void reset() override { log.push_back("reset"); }
  void process(const mpc::ProcessContext& context) override {
    log.push_back("process");
    SeenBlock block;
    block.context = context;
    // The copied context still points at memory of the caller, so the events, and below them the
    // first output's samples, are copied while the block is running.
    block.events.assign(context.events, context.events + context.numEvents);
    if (context.outputs != nullptr && context.outputs[0] != nullptr) {
      block.firstOutputAtStart.assign(context.outputs[0], context.outputs[0] + context.numFrames);
    }
    block.controlRegister = mpc::FlushToZeroScope::readControlRegister();
    blocks.push_back(block);
  }
  void parameterChanged(int index, float plainValue) override {
    changes.emplace_back(index, plainValue);
  }
  void saveExtraState(std::vector<uint8_t>& bytes) override { bytes.insert(bytes.end(), extra.begin(), extra.end()); }
  void loadExtraState(const uint8_t* bytes, uint32_t size) override { loadedExtra.assign(bytes, bytes + size); }
  void stateLoaded(uint32_t extraSize) override { log.push_back("loaded " + std::to_string(extraSize)); }

  std::vector<std::string> log;
  std::vector<SeenBlock> blocks;
  std::vector<std::pair<int, float>> changes;
  std::vector<uint8_t> extra;
  std::vector<uint8_t> loadedExtra;
};
