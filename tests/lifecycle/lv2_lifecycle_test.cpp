// LV2 instances come and go in the orders LV2 hosts use, which are not a
// VST 2 host's: control values set before or after activation, a state
// restored before activation while the ports still hold other values (a
// session being reopened), deactivation and activation again, instances that
// are never activated, many instances side by side, the library loaded and
// unloaded, and instances on several threads. In every order an instance
// renders the same bits as a fresh one with the same settings.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lv2host/lv2_test_host.h"

namespace {

using lv2host::Lv2Instance;
using lv2host::Lv2Library;

constexpr double kRate = 44100.0;
constexpr uint32_t kFrames = 300;
constexpr int kBlocks = 40;

// Settings by plain value; every other port keeps the value a fresh host gives it.
struct Settings {
  float hpPosition, hfGain, hmFrequency, lfGain, output;
};

constexpr Settings kSettings[] = {
    {3.0f, 4.5f, 6.0f, -3.0f, 0.0f}, {0.0f, -7.0f, 2.0f, 8.0f, -6.0f}, {5.0f, 0.0f, 10.0f, 1.5f, 3.0f}};

void setDefaults(Lv2Instance& instance) {
  const float defaults[Lv2Instance::kNumParameters] = {0, 1, 0, 5, 4, 0, 0, 5, 0, 0, 4,
                                                      0, 0, 3, 0, 0, 0, 0, 0, -40, 1};
  for (int i = 0; i < Lv2Instance::kNumParameters; ++i) instance.set(i, defaults[i]);
}

void apply(Lv2Instance& instance, const Settings& s) {
  instance.set(2, s.hpPosition);
  instance.set(5, s.hfGain);
  instance.set(7, s.hmFrequency);
  instance.set(14, s.lfGain);
  instance.set(0, s.output);
}

// kBlocks blocks of a fixed two-tone signal from its first frame.
std::vector<float> render(Lv2Instance& instance) {
  std::vector<float> result;
  std::vector<float> in[2], out[2];
  for (int b = 0; b < kBlocks; ++b) {
    for (int c = 0; c < 2; ++c) {
      in[c].resize(kFrames);
      out[c].resize(kFrames);
      for (uint32_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(b * kFrames + i);
        in[c][i] = static_cast<float>(0.5 * std::sin(t * 0.033 * (c + 1)) + 0.25 * std::sin(t * 0.5));
      }
    }
    instance.run(in[0].data(), in[1].data(), out[0].data(), out[1].data(), kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
      result.push_back(out[0][i]);
      result.push_back(out[1][i]);
    }
  }
  return result;
}

std::vector<float> fresh(const Lv2Library& library, const Settings& settings) {
  Lv2Instance instance(library, kRate);
  setDefaults(instance);
  apply(instance, settings);
  instance.activate();
  return render(instance);
}

std::vector<uint8_t> stateOf(const Lv2Library& library, const Settings& settings) {
  Lv2Instance instance(library, kRate);
  setDefaults(instance);
  apply(instance, settings);
  instance.activate();
  std::vector<float> none(1, 0.0f), out(1);
  instance.run(none.data(), none.data(), out.data(), out.data(), 1);
  std::vector<uint8_t> chunk;
  EXPECT_EQ(instance.save(chunk), LV2_STATE_SUCCESS);
  return chunk;
}

TEST(Lv2Lifecycle, EveryHostOrderRendersAsAFreshInstance) {
  Lv2Library library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  const Settings& s = kSettings[0];
  const std::vector<float> reference = fresh(library, s);
  const std::vector<uint8_t> saved = stateOf(library, s);

  struct Order {
    const char* what;
    std::function<void(Lv2Instance&)> before;  // from instantiation to the first run
  };
  const Order orders[] = {
      {"ports set after activation, before the first run",
       [&](Lv2Instance& i) { setDefaults(i); i.activate(); apply(i, s); }},
      {"a session reopened: state restored before activation, ports still at their defaults",
       [&](Lv2Instance& i) { setDefaults(i); ASSERT_EQ(i.restore(saved), LV2_STATE_SUCCESS); i.activate(); }},
      {"state restored after activation, ports set after the restore as lilv does",
       [&](Lv2Instance& i) {
         setDefaults(i);
         i.activate();
         ASSERT_EQ(i.restore(saved), LV2_STATE_SUCCESS);
         apply(i, s);
       }},
      {"activated, run with other settings, deactivated and activated again",
       [&](Lv2Instance& i) {
         setDefaults(i);
         apply(i, kSettings[1]);
         i.activate();
         render(i);
         i.deactivate();
         apply(i, s);
         i.activate();
       }},
      {"activated twice without a deactivation",
       [&](Lv2Instance& i) { setDefaults(i); apply(i, s); i.activate(); i.activate(); }},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.what);
    Lv2Instance instance(library, kRate);
    ASSERT_TRUE(instance.isOpen());
    order.before(instance);
    EXPECT_TRUE(render(instance) == reference);
  }

  // Instances that are never activated, and many alive at once.
  for (int i = 0; i < 200; ++i) Lv2Instance idle(library, i % 2 == 0 ? 48000.0 : kRate);
  std::vector<std::unique_ptr<Lv2Instance>> many;
  for (int i = 0; i < 60; ++i) {
    many.push_back(std::make_unique<Lv2Instance>(library, kRate));
    setDefaults(*many.back());
    apply(*many.back(), kSettings[i % 3]);
    many.back()->activate();
  }
  std::vector<float> expected[3];
  for (int k = 0; k < 3; ++k) expected[k] = fresh(library, kSettings[k]);
  for (size_t i = 0; i < many.size(); ++i) EXPECT_TRUE(render(*many[i]) == expected[i % 3]) << "instance " << i;
}

TEST(Lv2Lifecycle, LibraryLoadedAndUnloadedAgainAndAgain) {
  std::vector<float> first;
  for (int round = 0; round < 25; ++round) {
    Lv2Library library;
    ASSERT_TRUE(library.isLoaded()) << library.error();
    const std::vector<float> rendered = fresh(library, kSettings[2]);
    if (round == 0) first = rendered;
    EXPECT_TRUE(rendered == first) << "round " << round;
  }
}

TEST(Lv2Lifecycle, InstancesOnSeveralThreadsAtOnce) {
#ifdef QUILLET_NO_GUEST_THREADS
  GTEST_SKIP() << "no threads under the emulator";
#else
  Lv2Library library;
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
