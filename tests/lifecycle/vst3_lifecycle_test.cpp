// VST 3 instances come and go in the orders VST 3 hosts use: values and
// states set before processing is set up, setupProcessing with another rate
// or block size between activations, activation without processing,
// instances initialised and terminated without ever being active, the library
// loaded and unloaded, and instances on several threads. In every order an
// instance renders the same bits as a fresh one with the same settings.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lifecycle/lifecycle_checks.h"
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

// kBlocks blocks of the two-tone signal from its first frame.
std::vector<float> render(Vst3Instance& instance) {
  return lifecycle::renderTwoTone(
      kBlocks, kFrames, [&](float* inLeft, float* inRight, float* outLeft, float* outRight, int32_t frames) {
        instance.process(inLeft, inRight, outLeft, outRight, frames);
      });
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
  lifecycle::expectEveryLoadRendersTheSame<Vst3Library>(
      [](const Vst3Library& library) { return fresh(library, kSettings[2]); });
}

TEST(Vst3Lifecycle, InstancesOnSeveralThreadsAtOnce) {
#ifdef QUILLET_NO_GUEST_THREADS
  GTEST_SKIP() << "no threads under the emulator";
#else
  Vst3Library library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  lifecycle::expectSameRendersOnSeveralThreads(
      library, 3, [](const Vst3Library& loaded, int k) { return fresh(loaded, kSettings[k]); });
#endif
}

}  // namespace
