/*
 * Gives the optional plug-in hooks defaults that do nothing or answer false, and readies a plug-in
 * for audio through resume, which prepares when needed and then resets.
 */
#include "shell/plugin.h"

namespace mpc {

// Members free what they own: cells, chunk buffer, programs and records.
Plugin::~Plugin() = default;

void Plugin::prepare(int, double) {}
void Plugin::reset() {}
void Plugin::parameterChanged(int, float) {}
void Plugin::saveExtraState(std::vector<uint8_t>&) {}
void Plugin::loadExtraState(const uint8_t*, uint32_t) {}
void Plugin::stateLoaded(uint32_t) {}
bool Plugin::formatParameter(int, float, std::string&) { return false; }
bool Plugin::magnitudeResponse(const double*, double*, int, bool) const { return false; }
bool Plugin::responseBypassed() const { return false; }
bool Plugin::shapesResponse(int) const { return false; }

void Plugin::resume() {
  if (!prepared) prepareProcessing(maxBlockSize);
  reset();
  // Events still queued from before the resume are dropped.
  numMidiEvents = 0;
}

void Plugin::prepareProcessing(int32_t blockSize) {
  prepare(blockSize, sampleRate);
  blockBuffers.prepare(numInputs, numOutputs, blockSize);
  // Set last: if either call above throws, the next resume prepares again.
  prepared = true;
}

}  // namespace mpc
