// A VST 3 host's threads at once: the audio thread processes blocks carrying
// parameter changes, while the host's other thread moves controls and chooses
// programs through the controller, reads the controls and their texts back,
// and saves the state, all of which VST 3 allows during processing (the
// component and the controller are one object here, sharing one store). Every
// saved state must be a whole chunk that another instance accepts. Built under
// ThreadSanitizer as well, where any data race fails the test.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vst3host/vst3_test_host.h"
#include "vst3/class_identity.h"

namespace {

using vst3host::Vst3Instance;

struct Case {
  const char* what;
  int instances;  // each with its own audio and controller thread
  int blocks;
  int32_t frames;
};

// Parameters the threads move: positions, gains, switches, Power's bypass.
constexpr vst3::ParamID kMoved[] = {2, 4, 5, 7, 8, 9, 14, 18, 20};

void audioThread(Vst3Instance& instance, const Case& c, std::atomic<bool>& done) {
  std::vector<float> in[2], out[2];
  for (int ch = 0; ch < 2; ++ch) {
    in[ch].resize(static_cast<size_t>(c.frames));
    out[ch].resize(static_cast<size_t>(c.frames));
  }
  for (int b = 0; b < c.blocks; ++b) {
    const size_t moved = static_cast<size_t>(b) % (sizeof kMoved / sizeof kMoved[0]);
    instance.inputChanges.add(kMoved[moved], b % c.frames, (b % 7) / 6.0);
    for (int ch = 0; ch < 2; ++ch) {
      for (int32_t i = 0; i < c.frames; ++i) {
        in[ch][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(static_cast<double>(b * c.frames + i) * 0.03 * (ch + 1)));
      }
    }
    instance.process(in[0].data(), in[1].data(), out[0].data(), out[1].data(), c.frames);
  }
  done.store(true, std::memory_order_release);
}

void controllerThread(Vst3Instance& instance, std::atomic<bool>& done, std::vector<std::vector<uint8_t>>& states) {
  // At least one round even when a loaded machine lets the audio thread
  // finish before this one is first scheduled.
  int round = 0;
  do {
    const vst3::ParamID id = kMoved[static_cast<size_t>(round) % (sizeof kMoved / sizeof kMoved[0])];
    instance.set(id, (round % 5) / 4.0);
    if (round % 11 == 0) instance.set(mpc::vst3::kProgramChangeId, (round % 6) / 5.0);
    vst3::String128 text{};
    instance.controller->getParamStringByValue(id, instance.get(id), text);
    instance.controller->getParamStringByValue(19, instance.get(19), text);  // the VU, written by the audio thread
    std::vector<uint8_t> state;
    if (instance.save(state) == vst3::kResultOk) states.push_back(std::move(state));
    ++round;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  } while (!done.load(std::memory_order_acquire));
}

TEST(Vst3Concurrency, ControllerAndStateWhileProcessing) {
  vst3host::Vst3Library library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  const Case cases[] = {
      {"one instance, long blocks", 1, 400, 512},
      {"one instance, short blocks", 1, 3000, 32},
      {"three instances side by side", 3, 600, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<Vst3Instance>> instances;
    for (int i = 0; i < c.instances; ++i) {
      instances.push_back(std::make_unique<Vst3Instance>(library));
      ASSERT_TRUE(instances.back()->isOpen());
      instances.back()->start(48000.0, c.frames);
    }
    std::vector<std::atomic<bool>> done(static_cast<size_t>(c.instances));
    std::vector<std::vector<std::vector<uint8_t>>> saved(static_cast<size_t>(c.instances));
    std::vector<std::thread> threads;
    for (int i = 0; i < c.instances; ++i) {
      Vst3Instance& instance = *instances[static_cast<size_t>(i)];
      std::atomic<bool>& finished = done[static_cast<size_t>(i)];
      threads.emplace_back(audioThread, std::ref(instance), std::cref(c), std::ref(finished));
      threads.emplace_back(controllerThread, std::ref(instance), std::ref(finished),
                           std::ref(saved[static_cast<size_t>(i)]));
    }
    for (std::thread& thread : threads) thread.join();

    Vst3Instance check(library);
    size_t total = 0;
    for (const auto& states : saved) {
      for (const std::vector<uint8_t>& state : states) {
        ++total;
        ASSERT_EQ(state.size(), 316u);
        EXPECT_EQ(std::memcmp(state.data(), "MPCP", 4), 0);
        EXPECT_EQ(check.restore(state), vst3::kResultOk);
      }
    }
    EXPECT_GT(total, 0u) << "no state was saved while the audio ran";
  }
}

}  // namespace
