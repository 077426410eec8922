// An LV2 host's threads at once: the audio thread runs blocks and writes the
// control ports between them (as hosts copy their controls into the port
// buffers in the audio thread), while another thread saves the state, which
// LV2 allows during run. Every saved state must be a whole chunk that another
// instance accepts. And the inline display drawn on the host's interface
// thread whenever run asks for it, while the audio thread runs and moves
// ports. Built under ThreadSanitizer as well, where any data race fails the
// test.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lv2host/lv2_test_host.h"

namespace {

using lv2host::Lv2Instance;

struct Case {
  const char* what;
  int instances;  // each with its own audio and state thread
  int blocks;
  uint32_t frames;
  bool inPlace;
};

// Plain values the audio thread cycles through: positions, gains, switches.
constexpr int kMoved[] = {2, 4, 5, 7, 8, 9, 14, 18, 20};
constexpr float kValues[][2] = {{0, 5}, {0, 5}, {-10, 10}, {0, 10}, {-10, 10},
                                {0, 1}, {-10, 10}, {0, 1}, {0, 1}};

void audioThread(Lv2Instance& instance, const Case& c, std::atomic<bool>& done) {
  std::vector<float> in[2], out[2];
  for (int ch = 0; ch < 2; ++ch) {
    in[ch].resize(c.frames);
    out[ch].resize(c.frames);
  }
  for (int b = 0; b < c.blocks; ++b) {
    const size_t moved = static_cast<size_t>(b) % (sizeof kMoved / sizeof kMoved[0]);
    instance.set(kMoved[moved], kValues[moved][b % 3 == 0 ? 0 : 1]);
    for (int ch = 0; ch < 2; ++ch) {
      for (uint32_t i = 0; i < c.frames; ++i) {
        in[ch][i] = static_cast<float>(0.5 * std::sin(static_cast<double>(b * c.frames + i) * 0.03 * (ch + 1)));
      }
    }
    if (c.inPlace) {
      instance.run(in[0].data(), in[1].data(), in[0].data(), in[1].data(), c.frames);
    } else {
      instance.run(in[0].data(), in[1].data(), out[0].data(), out[1].data(), c.frames);
    }
  }
  done.store(true, std::memory_order_release);
}

TEST(Lv2Concurrency, StateSavedWhileRunning) {
  lv2host::Lv2Library library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  const Case cases[] = {
      {"one instance, long blocks", 1, 400, 512, false},
      {"one instance, short blocks in place", 1, 3000, 32, true},
      {"three instances side by side", 3, 600, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<Lv2Instance>> instances;
    for (int i = 0; i < c.instances; ++i) {
      instances.push_back(std::make_unique<Lv2Instance>(library, 48000.0));
      ASSERT_TRUE(instances.back()->isOpen());
      instances.back()->set(3, 5.0f);
      instances.back()->set(20, 1.0f);
      instances.back()->activate();
    }
    std::vector<std::atomic<bool>> done(static_cast<size_t>(c.instances));
    std::vector<std::vector<std::vector<uint8_t>>> saved(static_cast<size_t>(c.instances));
    std::vector<std::thread> threads;
    for (int i = 0; i < c.instances; ++i) {
      Lv2Instance& instance = *instances[static_cast<size_t>(i)];
      std::atomic<bool>& finished = done[static_cast<size_t>(i)];
      threads.emplace_back(audioThread, std::ref(instance), std::cref(c), std::ref(finished));
      threads.emplace_back([&instance, &finished, &chunks = saved[static_cast<size_t>(i)]] {
        // At least one save even when a loaded machine lets the audio thread
        // finish before this one is first scheduled.
        do {
          std::vector<uint8_t> chunk;
          if (instance.save(chunk) == LV2_STATE_SUCCESS) chunks.push_back(std::move(chunk));
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        } while (!finished.load(std::memory_order_acquire));
      });
    }
    for (std::thread& thread : threads) thread.join();

    Lv2Instance check(library, 48000.0);
    size_t total = 0;
    for (const auto& chunks : saved) {
      for (const std::vector<uint8_t>& chunk : chunks) {
        ++total;
        ASSERT_EQ(chunk.size(), 316u);
        EXPECT_EQ(std::memcmp(chunk.data(), "MPCP", 4), 0);
        EXPECT_EQ(check.restore(chunk), LV2_STATE_SUCCESS);
      }
    }
    EXPECT_GT(total, 0u) << "no state was saved while the audio ran";
  }
}

TEST(Lv2Concurrency, DisplayDrawnWhileRunning) {
  lv2host::Lv2Library library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  const Case c = {"display", 1, 2000, 64, false};
  const auto open = [&] {
    auto instance = std::make_unique<Lv2Instance>(library, 48000.0, lv2host::HostOptions{true, 0, true});
    instance->set(3, 5.0f);
    instance->set(20, 1.0f);
    return instance;
  };
  auto instance = open();
  ASSERT_TRUE(instance->isOpen());
  instance->activate();
  std::atomic<bool> done{false};
  int renders = 0;
  std::thread audio(audioThread, std::ref(*instance), std::cref(c), std::ref(done));
  // The interface thread: a render for every request seen, as Ardour's does.
  int seen = 0;
  do {
    const int asked = instance->queueDrawCalls();
    if (asked != seen) {
      seen = asked;
      const mpc::lv2::InlineDisplaySurface* surface = instance->render(120, 90);
      ASSERT_NE(surface, nullptr);
      EXPECT_EQ(surface->width, 120);
      ++renders;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  } while (!done.load(std::memory_order_acquire));
  audio.join();
  EXPECT_GT(renders, 0) << "run asked for no redraw";

  // Once the audio has stopped, the picture is the one of the last values.
  const mpc::lv2::InlineDisplaySurface* last = instance->render(120, 90);
  auto fresh = open();
  for (int p = 0; p < Lv2Instance::kNumParameters; ++p) fresh->set(p, instance->get(p));
  fresh->activate();
  std::vector<float> in(16, 0.0f), out[2] = {std::vector<float>(16), std::vector<float>(16)};
  fresh->run(in.data(), in.data(), out[0].data(), out[1].data(), 16);
  const mpc::lv2::InlineDisplaySurface* expected = fresh->render(120, 90);
  ASSERT_EQ(last->height, expected->height);
  EXPECT_EQ(std::memcmp(last->data, expected->data, static_cast<size_t>(last->height * last->stride)), 0);
}

}  // namespace
