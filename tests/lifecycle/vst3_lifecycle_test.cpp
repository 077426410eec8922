// VST 3 instances come and go in the orders VST 3 hosts use: values and
// states set before processing is set up, setupProcessing with another rate
// or block size between activations, activation without processing,
// instances initialised and terminated without ever being active, the library
// loaded and unloaded, and instances on several threads. In every order an
// instance renders the same bits as a fresh one with the same settings.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vst3host/vst3_test_host.h"

namespace {

using vst3host::Vst3Instance;
using vst3host::Vst3Library;

constexpr double kRate = 44100.0;
constexpr int32_t kFrames = 300;
constexpr int kBlocks = 40;

// Host values of HP Filter, HF Gain, HM Freq, LF Gain and Output.
struct Settings {
  double hp, hfGain, hmFrequency, lfGain, output;
};

constexpr Settings kSettings[] = {{0.6, 0.725, 0.6, 0.35, 0.5}, {0.0, 0.15, 0.2, 0.9, 0.25}, {1.0, 0.5, 1.0, 0.575, 0.625}};

void apply(Vst3Instance& instance, const Settings& s) {
  instance.set(2, s.hp);
  instance.set(5, s.hfGain);
  instance.set(7, s.hmFrequency);
  instance.set(14, s.lfGain);
  instance.set(0, s.output);
}

// kBlocks blocks of a fixed two-tone signal from its first frame.
std::vector<float> render(Vst3Instance& instance) {
  std::vector<float> result;
  std::vector<float> in[2], out[2];
  for (int b = 0; b < kBlocks; ++b) {
    for (int c = 0; c < 2; ++c) {
      in[c].resize(kFrames);
      out[c].resize(kFrames);
      for (int32_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(b * kFrames + i);
        in[c][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(t * 0.033 * (c + 1)) + 0.25 * std::sin(t * 0.5));
      }
    }
    instance.process(in[0].data(), in[1].data(), out[0].data(), out[1].data(), kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
      result.push_back(out[0][static_cast<size_t>(i)]);
      result.push_back(out[1][static_cast<size_t>(i)]);
    }
  }
  return result;
}

std::vector<float> fresh(const Vst3Library& library, const Settings& settings) {
  Vst3Instance instance(library);
  apply(instance, settings);
  instance.start(kRate, kFrames);
  return render(instance);
}

TEST(Vst3Lifecycle, EveryHostOrderRendersAsAFreshInstance) {
  Vst3Library library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  const Settings& s = kSettings[0];
  std::vector<uint8_t> state;
  {
    Vst3Instance source(library);
    apply(source, s);
    ASSERT_EQ(source.save(state), vst3::kResultOk);
  }
  struct Order {
    const char* what;
    std::function<void(Vst3Instance&)> before;  // then: started at kRate, rendered
  };
  const Order orders[] = {
      {"values set after processing is set up", [&](Vst3Instance& i) {
         vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kFrames, kRate};
         i.processor->setupProcessing(setup);
         apply(i, s);
       }},
      {"a state restored before anything else", [&](Vst3Instance& i) { ASSERT_EQ(i.restore(state), vst3::kResultOk); }},
      {"other values, then the state over them", [&](Vst3Instance& i) {
         apply(i, kSettings[1]);
         ASSERT_EQ(i.restore(state), vst3::kResultOk);
       }},
      {"active at another rate and block size, played, stopped", [&](Vst3Instance& i) {
         apply(i, s);
         i.start(96000.0, 4096);
         render(i);
         i.stop();
       }},
      {"active and inactive without processing", [&](Vst3Instance& i) {
         apply(i, s);
         i.component->setActive(1);
         i.component->setActive(0);
       }},
      {"played with other values, then the state and a restart", [&](Vst3Instance& i) {
         apply(i, kSettings[2]);
         i.start(kRate, kFrames);
         render(i);
         i.stop();
         ASSERT_EQ(i.restore(state), vst3::kResultOk);
       }},
  };
  const std::vector<float> expected = fresh(library, s);
  for (const Order& order : orders) {
    SCOPED_TRACE(order.what);
    Vst3Instance instance(library);
    ASSERT_TRUE(instance.isOpen());
    order.before(instance);
    instance.start(kRate, kFrames);
    EXPECT_TRUE(render(instance) == expected);
  }
  // Instances initialised and terminated without being active, many at once.
  std::vector<std::unique_ptr<Vst3Instance>> idle;
  for (int k = 0; k < 50; ++k) idle.push_back(std::make_unique<Vst3Instance>(library));
  idle.clear();
}

TEST(Vst3Lifecycle, LibraryLoadedAndUnloadedAgainAndAgain) {
  std::vector<float> first;
  for (int round = 0; round < 25; ++round) {
    Vst3Library library;
    ASSERT_TRUE(library.isLoaded()) << library.error();
    const std::vector<float> rendered = fresh(library, kSettings[2]);
    if (round == 0) first = rendered;
    EXPECT_TRUE(rendered == first) << "round " << round;
  }
}

TEST(Vst3Lifecycle, InstancesOnSeveralThreadsAtOnce) {
#ifdef QUILLET_NO_GUEST_THREADS
  GTEST_SKIP() << "no threads under the emulator";
#else
  Vst3Library library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  std::vector<float> expected[3];
  for (int k = 0; k < 3; ++k) expected[k] = fresh(library, kSettings[k]);
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 6; ++round) {
        const int k = (t + round) % 3;
        if (fresh(library, kSettings[k]) != expected[k]) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
#endif
}

}  // namespace
