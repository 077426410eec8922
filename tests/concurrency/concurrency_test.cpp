// A host's threads at once: an audio thread renders blocks while automation
// threads set and read parameter values (NaN, infinities and out-of-range
// values among them), an interface thread asks for texts and properties and
// types values, a program thread switches programs, and one state thread
// saves and loads chunks. The host keeps its side of the rules: chunks from
// one thread only, and no sample-rate or block-size change, resume or MIDI
// while a block runs. Built under ThreadSanitizer as well, where any data race
// fails the test.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/test_host.h"

namespace {

// The host callback's view: only the audio thread calls back after opening;
// everything it reports is checked and counted.
struct CallbackCounts {
  std::atomic<uint64_t> automations{0};
  std::atomic<uint64_t> badAutomations{0};
  std::atomic<uint64_t> timeRequests{0};
};

intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
  if (opcode == audioMasterVersion) return 2400;
  if (effect == nullptr || effect->user == nullptr) return 0;
  auto* counts = static_cast<CallbackCounts*>(effect->user);
  if (opcode == audioMasterAutomate) {
    counts->automations.fetch_add(1, std::memory_order_relaxed);
    if (index < 0 || index >= effect->numParams || !(opt >= 0.0f && opt <= 1.0f)) {
      counts->badAutomations.fetch_add(1, std::memory_order_relaxed);
    }
  } else if (opcode == audioMasterGetTime) {
    counts->timeRequests.fetch_add(1, std::memory_order_relaxed);
  }
  return 0;
}

// A thread that repeats `step` until told to stop, pausing a little between
// bursts so that the audio thread gets its share of the machine.
class Worker {
 public:
  template <typename Step>
  Worker(std::atomic<bool>& stop, Step step)
      : thread_([&stop, step]() mutable {
          uint64_t count = 0;
          while (!stop.load(std::memory_order_acquire)) {
            for (int i = 0; i < 16; ++i) step(count++);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
        }) {}
  ~Worker() { thread_.join(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

 private:
  std::thread thread_;
};

float hostValue(std::mt19937& random) {
  static constexpr float kOdd[] = {std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), -0.5f, 1.5f, -0.0f};
  const uint32_t pick = random() % 16;
  if (pick < 6) return kOdd[pick];
  return static_cast<float>(random() % 10001) / 10000.0f;
}

class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.isLoaded()) << library_.error();
    effect_ = library_.entry()(&hostCallback);
    ASSERT_NE(effect_, nullptr);
    effect_->user = &counts_;
  }
  void TearDown() override {
    if (effect_ != nullptr) effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
  }

  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }

  testhost::PluginLibrary library_;
  AEffect* effect_ = nullptr;
  CallbackCounts counts_;
};

TEST_F(ConcurrencyTest, AudioThreadWithAutomationTextsProgramsAndChunks) {
  constexpr int kBlocks = 3000;
  constexpr int32_t kAnnounced = 512;
  dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  dispatch(effSetBlockSize, 0, kAnnounced);
  dispatch(effMainsChanged, 0, 1);

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> textCalls{0}, parameterCalls{0}, programCalls{0}, chunkCalls{0};
  std::atomic<uint64_t> refusedChunks{0}, unterminatedTexts{0}, badReads{0};
  const int32_t numParams = effect_->numParams;
  AEffect* const effect = effect_;

  int nonFiniteBlocks = 0;
  {
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < 2; ++t) {  // automation
      workers.push_back(std::make_unique<Worker>(
          stop, [=, &parameterCalls, &badReads, random = std::mt19937(17 + t)](uint64_t) mutable {
            const auto index = static_cast<int32_t>(random() % (numParams + 2)) - 1;
            effect->setParameter(effect, index, hostValue(random));
            const float read = effect->getParameter(effect, static_cast<int32_t>(random() % numParams));
            if (!(read >= 0.0f && read <= 1.0f)) badReads.fetch_add(1);
            parameterCalls.fetch_add(2, std::memory_order_relaxed);
          }));
    }
    workers.push_back(std::make_unique<Worker>(stop, [=, &textCalls, &unterminatedTexts, random = std::mt19937(5)](uint64_t n) mutable {
      // The interface: texts, properties, typed values and program names.
      const auto index = static_cast<int32_t>(random() % numParams);
      char text[65];
      std::memset(text, 0x7f, sizeof text);
      static constexpr int32_t kTextOpcodes[] = {effGetParamDisplay, effGetParamName, effGetParamLabel};
      effect->dispatcher(effect, kTextOpcodes[n % 3], index, 0, text, 0.0f);
      if (std::memchr(text, '\0', 32) == nullptr) unterminatedTexts.fetch_add(1);
      VstParameterProperties properties;
      effect->dispatcher(effect, effGetParameterProperties, index, 0, &properties, 0.0f);
      effect->dispatcher(effect, effCanBeAutomated, index, 0, nullptr, 0.0f);
      effect->dispatcher(effect, effGetProgramNameIndexed, static_cast<int32_t>(n % 6), 0, text, 0.0f);
      effect->dispatcher(effect, effGetProgramName, 0, 0, text, 0.0f);
      effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f);
      if (n % 8 == 0) {
        static constexpr const char* kTyped[] = {"3.5", "-20", "Bell", "270 Hz", "nan", "On", "1", "+3.0  +3.3 dB"};
        const char* typed = kTyped[random() % 8];
        effect->dispatcher(effect, effString2Parameter, index, 0, const_cast<char*>(typed), 0.0f);
      }
      textCalls.fetch_add(n % 8 == 0 ? 7 : 6, std::memory_order_relaxed);
    }));
    workers.push_back(std::make_unique<Worker>(stop, [=, &programCalls, random = std::mt19937(3)](uint64_t n) mutable {
      if (n % 4 != 0) return;  // programs change less often than knobs
      effect->dispatcher(effect, effSetProgram, 0, static_cast<intptr_t>(random() % 8) - 1, nullptr, 0.0f);
      programCalls.fetch_add(1, std::memory_order_relaxed);
    }));
    workers.push_back(std::make_unique<Worker>(stop, [=, &chunkCalls, &refusedChunks](uint64_t n) mutable {
      // Saving and loading, the one thread that does either.
      if (n % 2 != 0) return;
      void* data = nullptr;
      const intptr_t size = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
      const auto* bytes = static_cast<const uint8_t*>(data);
      std::vector<uint8_t> saved(bytes, bytes + size);
      if (effect->dispatcher(effect, effSetChunk, 0, size, saved.data(), 0.0f) != 1) refusedChunks.fetch_add(1);
      chunkCalls.fetch_add(2, std::memory_order_relaxed);
    }));

    // The audio thread: this one. Block lengths vary up to twice the
    // announced size; the signal is a two-tone mix with a silent stretch now
    // and then, so that sleep and waking happen under the other threads too.
    std::vector<float> buffers[4];
    for (std::vector<float>& buffer : buffers) buffer.assign(2 * kAnnounced, 0.0f);
    std::mt19937 random(11);
    uint64_t frame = 0;
    for (int block = 0; block < kBlocks; ++block) {
      const int32_t frames = 1 + static_cast<int32_t>(random() % (block % 100 == 0 ? 2 * kAnnounced : kAnnounced));
      const bool silent = (block / 200) % 4 == 3;
      for (int32_t i = 0; i < frames; ++i, ++frame) {
        const double t = static_cast<double>(frame);
        buffers[0][i] = silent ? 0.0f : static_cast<float>(0.4 * std::sin(t * 0.05) + 0.2 * std::sin(t * 0.9));
        buffers[1][i] = silent ? 0.0f : static_cast<float>(0.4 * std::sin(t * 0.07));
      }
      float* inputs[2] = {buffers[0].data(), buffers[1].data()};
      float* outputs[2] = {buffers[2].data(), buffers[3].data()};
      const bool inPlace = block % 3 == 0;
      effect->processReplacing(effect, inputs, inPlace ? inputs : outputs, frames);
      float* const* written = inPlace ? inputs : outputs;
      for (int c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
          if (!std::isfinite(written[c][i])) {
            ++nonFiniteBlocks;
            c = 2;
            break;
          }
        }
      }
    }
    stop.store(true, std::memory_order_release);
  }

  EXPECT_EQ(nonFiniteBlocks, 0);
  EXPECT_EQ(refusedChunks.load(), 0u);
  EXPECT_EQ(badReads.load(), 0u);
  EXPECT_EQ(unterminatedTexts.load(), 0u);
  EXPECT_EQ(counts_.badAutomations.load(), 0u);
  EXPECT_EQ(counts_.timeRequests.load(), static_cast<uint64_t>(kBlocks));
  for (int32_t i = 0; i < numParams; ++i) {
    const float value = effect_->getParameter(effect_, i);
    EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << "parameter " << i << " holds " << value;
  }
  // Every kind of call happened while blocks were being rendered.
  EXPECT_GT(parameterCalls.load(), 0u);
  EXPECT_GT(textCalls.load(), 0u);
  EXPECT_GT(programCalls.load(), 0u);
  EXPECT_GT(chunkCalls.load(), 0u);
  std::printf("%d blocks rendered while other threads made %llu parameter, %llu text, %llu program and "
              "%llu chunk calls; %llu automations reported\n",
              kBlocks, static_cast<unsigned long long>(parameterCalls.load()),
              static_cast<unsigned long long>(textCalls.load()),
              static_cast<unsigned long long>(programCalls.load()),
              static_cast<unsigned long long>(chunkCalls.load()),
              static_cast<unsigned long long>(counts_.automations.load()));
}

}  // namespace
