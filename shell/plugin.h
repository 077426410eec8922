// The framework base of a plug-in: everything the VST 2 shell reads and writes,
// and the virtual interface a concrete plug-in implements. The shell knows a
// plug-in only through this class.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/block_buffers.h"
#include "shell/host_notifier.h"
#include "shell/midi_event.h"
#include "shell/parameter.h"
#include "shell/process_context.h"
#include "shell/program.h"
#include "shell/vst2.h"
#include "shell/vst2_automation.h"

namespace mpc {

// One parameter's current normalised value. The host writes it from any thread
// while the audio thread reads it; relaxed atomic access keeps each load and
// store whole without ordering or locking anything.
using ParameterCell = std::atomic<float>;
static_assert(ParameterCell::is_always_lock_free, "parameter cells must never lock");

struct StateChunk {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class Plugin {
 public:
  Plugin() = default;
  virtual ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Virtual interface, in slot order after the destructors.
  virtual void prepare(int maxBlockSize, double sampleRate);
  virtual void reset();
  virtual void process(const ProcessContext& context) = 0;
  virtual void parameterChanged(int index, float plainValue);
  virtual void saveExtraState(std::vector<uint8_t>& bytes);
  virtual void loadExtraState(const uint8_t* bytes, uint32_t size);
  virtual void stateLoaded(uint32_t extraSize);
  virtual bool formatParameter(int index, float plainValue, std::string& text);
  // The level change, in dB, that the current parameter values give a steady
  // sine at each of `count` frequencies (Hz) at sampleRate, for hosts and
  // tools that draw it. `asHeard` false: as the settings shape the signal
  // when switched in, whether a bypass keeps them out or not. Reads only the
  // cells and constant data, so any thread may ask. False: the plug-in
  // computes no response.
  virtual bool magnitudeResponse(const double* frequencies, double* decibels, int count, bool asHeard) const;
  // True when a bypass switch keeps the settings' response out of what is heard.
  virtual bool responseBypassed() const;
  // True when the parameter's value changes the response or its bypass.
  virtual bool shapesResponse(int index) const;

  // Parameter store.
  int addParameter(const Parameter& parameter);
  int numParameters() const { return static_cast<int>(parameters.size()); }
  void setParameterNormalised(int index, float value);
  float getParameterNormalised(int index) const;
  void setParameterPlain(int index, float plain);
  std::string parameterText(int index);
  bool setParameterFromText(int index, const char* text);

  // Programs and state chunk.
  void addProgram(const char* name, std::vector<float> values);
  void selectProgram(int index);
  StateChunk saveState();
  // The chunk of these normalised values, one per parameter, in place of the
  // cells' (a format whose controls may hold settings the cells have not
  // taken yet saves what its controls show).
  StateChunk saveState(const std::vector<float>& normalisedValues);
  // All or nothing: false, and nothing changed, unless the whole chunk reads.
  bool loadState(const uint8_t* data, size_t size);

  // Host lifecycle and audio frame.
  void resume();
  void queueMidiEvents(const VstEvents* events);
  void processBlock(float** inputs, float** outputs, int32_t numFrames);

  // Where announcements go: set by the shell that hosts the plug-in, none
  // when its format has no such call (announcements are then dropped).
  void setHostNotifier(HostNotifier* notifier) { hostNotifier_ = notifier; }
  // Tells the host that parameter `index` now has the value `normalised`.
  void announceParameter(int index, float normalised) {
    if (hostNotifier_ != nullptr) hostNotifier_->parameterAnnounced(index, normalised);
  }

  // Members read and written by the shell, with the values a plug-in starts
  // with unless its constructor says otherwise.
  AEffect* effect = nullptr;
  audioMasterCallback hostCallback = nullptr;
  Vst2Automation vst2Automation;  // the notifier a VST 2 host gets
  const char* effectName = "";
  const char* vendorName = "";
  int32_t uniqueId = 0;
  int32_t version = 0;
  bool isSynth = false;
  int32_t numInputs = 2;
  int32_t numOutputs = 2;
  bool receivesMidi = false;
  bool sendsMidi = false;
  int32_t initialDelay = 0;
  int32_t tailSize = 0;
  // The Switch whose Off passes the input through (hosts with a bypass of
  // their own drive it), or -1.
  int32_t bypassSwitch = -1;
  std::vector<Parameter> parameters;
  std::vector<std::unique_ptr<ParameterCell>> parameterValues;  // one cell per parameter
  std::vector<Program> programs;
  // Written by program selection and read by the program-name answers, which
  // hosts may send from different threads: relaxed atomic, as the cells are.
  std::atomic<int32_t> currentProgram{0};
  double sampleRate = 44100.0;
  int32_t maxBlockSize = 128;
  bool prepared = false;
  std::atomic<bool> resetPending{false};
  std::vector<uint8_t> chunkBuffer;
  std::array<MidiEvent, kMaxMidiEvents> midiEvents{};
  int32_t numMidiEvents = 0;

 private:
  void storeNormalised(int index, float value);
  StateChunk writeState(const float* normalisedValues);  // null: the cells' values
  // prepare, and the frame's own buffers for the same block size.
  void prepareProcessing(int32_t blockSize);
  void clearOutputs(const ProcessContext& context);

  BlockBuffers blockBuffers;
  HostNotifier* hostNotifier_ = nullptr;
};

// Defined by the concrete plug-in: creates the one instance a host asked for.
Plugin* createPlugin();

}  // namespace mpc
