// LV2 instances come and go in the orders LV2 hosts use, which are not a
// VST 2 host's: control values set before or after activation, a state
// restored before activation while the ports still hold other values (a
// session being reopened), deactivation and activation again, instances that
// are never activated, many instances side by side, the library loaded and
// unloaded, and instances on several threads. In every order an instance
// renders the same bits as a fresh one with the same settings.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lifecycle/lifecycle_checks.h"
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

// kBlocks blocks of the two-tone signal from its first frame.
std::vector<float> render(Lv2Instance& instance) {
  return lifecycle::renderTwoTone(
      kBlocks, static_cast<int32_t>(kFrames),
      [&](float* inLeft, float* inRight, float* outLeft, float* outRight, int32_t frames) {
        instance.run(inLeft, inRight, outLeft, outRight, static_cast<uint32_t>(frames));
      });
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
  lifecycle::expectEveryLoadRendersTheSame<Lv2Library>(
      [](const Lv2Library& library) { return fresh(library, kSettings[2]); });
}

TEST(Lv2Lifecycle, InstancesOnSeveralThreadsAtOnce) {
#ifdef QUILLET_NO_GUEST_THREADS
  GTEST_SKIP() << "no threads under the emulator";
#else
  Lv2Library library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  lifecycle::expectSameRendersOnSeveralThreads(
      library, 3, [](const Lv2Library& loaded, int k) { return fresh(loaded, kSettings[k]); });
#endif
}

}  // namespace
