// Once prepared, the audio callback allocates nothing, frees nothing, takes no
// lock, waits for nothing and makes none of the watched system calls, on every
// path a session takes: steady signal with meter reports, sleep and waking,
// program changes and chunk loads (a reset inside the block), filter position
// switches (primed crossfades), Power and EQ In fades, Phase and Output
// glides, MIDI input, an unserved sample rate, blocks longer than the host
// announced, up to longer than the dry rings, and buffers the host names more
// than once (one buffer for everything, crossed in-place buffers).
#include <dlfcn.h>
#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/parameter_indices.h"
#include "tests/host/test_host.h"
#include "tests/realtime/audio_thread_probe.h"

namespace {

// "malloc, called from ... in <library> at offset n", for a failure message.
std::string describe(const probe::Findings& findings) {
  if (findings.calls == 0) return "nothing";
  std::string text = std::to_string(findings.calls) + " forbidden call(s), the first " +
                     (findings.first != nullptr ? findings.first : "?");
  Dl_info info{};
  if (findings.caller != nullptr && dladdr(findings.caller, &info) != 0) {
    text += std::string(" called from ") + (info.dli_sname != nullptr ? info.dli_sname : "a local function") +
            " in " + (info.dli_fname != nullptr ? info.dli_fname : "?") + " at offset " +
            std::to_string(reinterpret_cast<uintptr_t>(findings.caller) -
                           reinterpret_cast<uintptr_t>(info.dli_fbase));
  }
  return text;
}

// A host that itself allocates nothing in its callback, so that whatever the
// probe finds during processReplacing is the plug-in's.
class QuietHost {
 public:
  explicit QuietHost(const testhost::PluginLibrary& library) {
    effect_ = library.entry()(&QuietHost::callback);
    if (effect_ != nullptr) effect_->user = this;
  }
  ~QuietHost() {
    if (effect_ != nullptr) effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
  }
  QuietHost(const QuietHost&) = delete;
  QuietHost& operator=(const QuietHost&) = delete;

  AEffect* effect() const { return effect_; }
  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }
  void set(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
  float get(int32_t index) { return effect_->getParameter(effect_, index); }

  uint64_t automations = 0;

 private:
  static intptr_t callback(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (effect == nullptr || effect->user == nullptr) return 0;
    auto* host = static_cast<QuietHost*>(effect->user);
    if (opcode == audioMasterAutomate) ++host->automations;
    if (opcode == audioMasterGetTime) return reinterpret_cast<intptr_t>(&host->time_);
    return 0;
  }

  AEffect* effect_ = nullptr;
  VstTimeInfo time_{0.0, 44100.0, 0.0, 0.0, 120.0, 0.0, 0.0, 0.0, 4, 4, 0, 0, 0,
                    kVstTempoValid | kVstTimeSigValid | kVstTransportPlaying};
};

using namespace quillet;  // the parameter indices

// How the host lays out its buffers: separate, in place, one buffer for both
// inputs and both outputs (a mono source), in place with the channels crossed.
enum class Layout { Separate, InPlace, OneBuffer, Crossed };

class RealtimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.isLoaded()) << library_.error();
    ASSERT_NE(host_.effect(), nullptr);
    host_.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host_.dispatch(effSetBlockSize, 0, 512);
    host_.dispatch(effMainsChanged, 0, 1);  // prepare and reset happen here
  }

  // One block under the probe. `signal` 0 is digital silence; anything else
  // is a two-tone signal of that amplitude.
  void render(int32_t frames, float signal, const char* what, Layout layout = Layout::Separate) {
    const auto size = static_cast<size_t>(frames);
    for (int c = 0; c < 2; ++c) {
      if (input_[c].size() < size) input_[c].resize(size);
      if (output_[c].size() < size) output_[c].resize(size);
      for (size_t i = 0; i < size; ++i) {
        const double t = static_cast<double>(phase_ + i);
        input_[c][i] = signal == 0.0f ? 0.0f
                                      : signal * static_cast<float>(0.6 * std::sin(t * 0.031 * (c + 1)) +
                                                                    0.3 * std::sin(t * 0.47));
      }
    }
    phase_ += size;
    float* inputs[2] = {input_[0].data(), input_[1].data()};
    float* outputs[2] = {output_[0].data(), output_[1].data()};
    if (layout == Layout::InPlace) {
      outputs[0] = inputs[0];
      outputs[1] = inputs[1];
    } else if (layout == Layout::OneBuffer) {
      inputs[1] = outputs[0] = outputs[1] = inputs[0];
    } else if (layout == Layout::Crossed) {
      outputs[0] = inputs[1];
      outputs[1] = inputs[0];
    }
    probe::startWatching();
    host_.effect()->processReplacing(host_.effect(), inputs, outputs, frames);
    const probe::Findings findings = probe::stopWatching();
    EXPECT_EQ(findings.calls, 0u) << what << " (" << frames << " frames): " << describe(findings);
    ++blocks_;
  }

  void renderFor(double seconds, int32_t frames, float signal, const char* what,
                 Layout layout = Layout::Separate) {
    const auto count = static_cast<int64_t>(seconds * 44100.0 / frames) + 1;
    for (int64_t b = 0; b < count; ++b) render(frames, signal, what, layout);
  }

  testhost::PluginLibrary library_;
  QuietHost host_{library_};
  std::vector<float> input_[2];
  std::vector<float> output_[2];
  size_t phase_ = 0;
  int blocks_ = 0;
};

// The probe must see what it is there to see: its own executable's calls,
// and allocations made inside the plug-in by the C++ runtime linked into it.
TEST_F(RealtimeTest, ProbeSeesAllocationsInsideThePluginAndLocksAnywhere) {
  probe::startWatching();
  void* chunk = nullptr;
  host_.dispatch(effGetChunk, 0, 0, &chunk);  // the chunk buffer's first growth: operator new
  const probe::Findings chunkFindings = probe::stopWatching();
  EXPECT_GE(chunkFindings.calls, 1u) << "the plug-in's operator new went unseen";

  probe::startWatching();
  host_.dispatch(effSetBlockSize, 0, 40000);
  host_.dispatch(effMainsChanged, 0, 1);  // prepare sizes larger dry rings
  const probe::Findings prepareFindings = probe::stopWatching();
  EXPECT_GE(prepareFindings.calls, 1u) << "the dry rings' allocation went unseen";

  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  probe::startWatching();
  pthread_mutex_lock(&mutex);
  pthread_mutex_unlock(&mutex);
  const probe::Findings lockFindings = probe::stopWatching();
  EXPECT_EQ(lockFindings.calls, 1u);
  EXPECT_STREQ(lockFindings.first, "pthread_mutex_lock");
}

TEST_F(RealtimeTest, EveryPathOfTheAudioCallback) {
  renderFor(1.5, 512, 0.5f, "steady signal, meters reporting");
  EXPECT_GT(host_.automations, 0u);

  renderFor(0.5, 512, 0.0f, "silence until asleep");
  renderFor(0.1, 512, 0.0f, "asleep");
  host_.set(kHfGain, 0.8f);
  render(512, 0.0f, "woken by a knob");
  render(512, 0.5f, "woken by signal");

  host_.dispatch(effSetProgram, 0, 3);
  render(512, 0.5f, "program change: reset inside the block");
  renderFor(0.1, 512, 0.5f, "after the program change");

  // Position switches: each primes the new filter within a block.
  const float positions[][2] = {{kHpFilter, 0.6f}, {kLpFilter, 0.2f}, {kHfFreq, 0.2f}, {kHmFreq, 0.9f},
                                {kLfFreq, 0.2f}, {kLfShape, 1.0f}, {kLmHighQ, 1.0f}, {kHpFilter, 0.0f}};
  for (const auto& position : positions) {
    host_.set(static_cast<int32_t>(position[0]), position[1]);
    renderFor(0.05, 256, 0.5f, "filter position switch");
  }
  for (int step = 0; step <= 20; ++step) {  // gains glide across the tables' cells
    host_.set(kHmGain, static_cast<float>(step) / 20.0f);
    host_.set(kLfGain, 1.0f - static_cast<float>(step) / 20.0f);
    render(333, 0.5f, "gain glides");
  }

  host_.set(kPower, 0.0f);
  renderFor(0.05, 64, 0.5f, "Power crossfade to the dry signal");
  renderFor(0.05, 512, 0.5f, "Power off");
  host_.set(kPower, 1.0f);
  renderFor(0.05, 17, 0.5f, "Power crossfade back");
  host_.set(kEqIn, 0.0f);
  renderFor(0.05, 512, 0.5f, "EQ In fade out");
  host_.set(kEqIn, 1.0f);
  host_.set(kPhase, 1.0f);
  host_.set(kOutput, 1.0f);
  renderFor(0.1, 128, 0.5f, "EQ In, Phase and Output glides");
  render(1, 0.5f, "a single frame");

  const std::vector<uint8_t> saved = [&] {
    void* data = nullptr;
    const intptr_t size = host_.dispatch(effGetChunk, 0, 0, &data);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
  }();
  host_.dispatch(effSetProgram, 0, 5);
  host_.dispatch(effSetChunk, 0, static_cast<intptr_t>(saved.size()), const_cast<uint8_t*>(saved.data()));
  render(512, 0.5f, "chunk load: reset inside the block", Layout::InPlace);

  VstMidiEvent notes[3] = {};
  VstEvents list{};
  list.numEvents = 2;
  for (int i = 0; i < 2; ++i) {
    notes[i].type = kVstMidiType;
    notes[i].byteSize = sizeof(VstMidiEvent);
    notes[i].deltaFrames = 700 - 300 * i;
    notes[i].midiData[0] = static_cast<char>(0x90);
    list.events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
  }
  host_.dispatch(effProcessEvents, 0, 0, &list);
  render(512, 0.5f, "MIDI events sorted and clamped");

  render(4096, 0.5f, "a block eight times longer than announced");
  render(40000, 0.5f, "a block longer than the dry rings", Layout::InPlace);
  renderFor(0.2, 512, 0.5f, "back to announced blocks");

  renderFor(0.1, 512, 0.5f, "one buffer for every channel", Layout::OneBuffer);
  renderFor(0.1, 512, 0.5f, "crossed in-place buffers", Layout::Crossed);
  host_.set(kPower, 0.0f);
  render(40000, 0.5f, "crossed buffers, longer than the dry rings, Power fading", Layout::Crossed);
  host_.set(kPower, 1.0f);
  render(9000, 0.5f, "one buffer, longer than announced, Power fading", Layout::OneBuffer);
  renderFor(0.5, 512, 0.0f, "one buffer, falling asleep", Layout::OneBuffer);
  renderFor(0.1, 512, 0.0f, "crossed buffers, asleep", Layout::Crossed);

  host_.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
  host_.dispatch(effMainsChanged, 0, 1);  // a prepare without the engine
  renderFor(0.2, 512, 0.5f, "an unserved rate, engine off");
  renderFor(0.3, 512, 0.0f, "an unserved rate, falling asleep");

  host_.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  host_.dispatch(effMainsChanged, 0, 1);
  renderFor(1.2, 480, 0.5f, "48000 Hz, meters reporting");

  EXPECT_GT(blocks_, 600);
}

}  // namespace
