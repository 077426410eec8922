// Who wins when an LV2 host sets ports, saves, restores, runs, activates and
// deactivates in the orders real hosts use (jalv, mod-host, Ardour): the last
// thing that set a value, per parameter. After every order the saved state
// holds the winning values, and the instance, activated again, renders the
// same bits as a fresh instance whose ports hold them. Also: a refused restore
// changes nothing, an output left unconnected does not silence the other, and
// port numbers past the last port are ignored.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plugin.h"
#include "tests/host/broken_chunks.h"
#include "tests/lv2host/lv2_test_host.h"

namespace {

using lv2host::Lv2Instance;

enum Parameter : int { kOutput = 0, kHp = 2, kHfGain = 5, kLfGain = 14 };

constexpr double kRate = 48000.0;
constexpr uint32_t kFrames = 256;

enum class Step {
  kSet,            // the host's port holds a new value
  kSave,           // the state, kept as the host's saved state
  kRestore,        // the saved state back
  kRestoreBroken,  // the saved state cut inside a record: refused
  kRun,
  kActivate,
  kDeactivate,
  kReopen,  // a new instance in place of the old, its ports at their defaults
};

struct Action {
  Step step;
  int parameter = 0;
  float plain = 0.0f;
};

Action set(int parameter, float plain) { return {Step::kSet, parameter, plain}; }
const Action kSave{Step::kSave};
const Action kRestore{Step::kRestore};
const Action kRestoreBroken{Step::kRestoreBroken};
const Action kRun{Step::kRun};
const Action kActivate{Step::kActivate};
const Action kDeactivate{Step::kDeactivate};
const Action kReopen{Step::kReopen};

struct Order {
  const char* what;
  std::vector<Action> actions;
  std::vector<std::pair<int, float>> winners;  // plain values in effect at the end; the rest at defaults
};

float signalAt(uint64_t frame, int channel) {
  const double t = static_cast<double>(frame);
  return static_cast<float>(0.4 * std::sin(t * 0.017 * (channel + 1)) + 0.2 * std::sin(t * 0.29 + channel));
}

class Lv2HostOrdersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(library_.isLoaded()) << library_.error(); }

  std::unique_ptr<Lv2Instance> fresh() const {
    auto instance = std::make_unique<Lv2Instance>(library_, kRate);
    EXPECT_TRUE(instance->isOpen());
    for (int i = 0; i < Lv2Instance::kNumParameters; ++i) {
      instance->set(i, records_->parameters[static_cast<size_t>(i)].defaultValue);
    }
    return instance;
  }

  // Blocks of a steady signal, from frame `start`, appended to `into`.
  static void render(Lv2Instance& instance, int blocks, uint64_t start, std::vector<float>* into = nullptr) {
    std::vector<float> in[2], out[2];
    for (int b = 0; b < blocks; ++b) {
      for (int c = 0; c < 2; ++c) {
        in[c].resize(kFrames);
        out[c].assign(kFrames, 0.0f);
        for (uint32_t i = 0; i < kFrames; ++i) in[c][i] = signalAt(start + b * kFrames + i, c);
      }
      instance.run(in[0].data(), in[1].data(), out[0].data(), out[1].data(), kFrames);
      if (into == nullptr) continue;
      for (int c = 0; c < 2; ++c) into->insert(into->end(), out[c].begin(), out[c].end());
    }
  }

  // Each control's normalised value in a saved state, by id (the meters move
  // by themselves and are left out).
  static std::map<std::string, uint32_t> settingsOf(const std::vector<uint8_t>& chunk) {
    std::map<std::string, uint32_t> settings;
    if (chunk.size() < 12) return settings;
    uint32_t count = 0;
    std::memcpy(&count, &chunk[8], 4);  // little-endian, as every target here is
    size_t p = 12;
    for (uint32_t record = 0; record < count && p < chunk.size(); ++record) {
      const size_t idLength = chunk[p];
      if (chunk.size() - p < 1 + idLength + 8) break;
      const std::string id(reinterpret_cast<const char*>(&chunk[p + 1]), idLength);
      uint32_t normalised = 0;
      std::memcpy(&normalised, &chunk[p + 1 + idLength + 4], 4);
      if (id != "dspavg" && id != "dsppeak" && id != "vu") settings[id] = normalised;
      p += 1 + idLength + 8;
    }
    return settings;
  }

  lv2host::Lv2Library library_;
  std::unique_ptr<mpc::Plugin> records_{mpc::createPlugin()};
};

TEST_F(Lv2HostOrdersTest, LastSettingWinsInEveryHostOrder) {
  const Order orders[] = {
      {"ports set before activation", {set(kHfGain, 4.5f), set(kHp, 3.0f), kActivate, kRun},
       {{kHfGain, 4.5f}, {kHp, 3.0f}}},
      {"a port set after activation, before the first run", {kActivate, set(kHfGain, 4.5f), kRun}, {{kHfGain, 4.5f}}},
      {"a choice between two positions: the nearest is heard, shown and saved",
       {set(kHp, 3.4f), kActivate, kRun}, {{kHp, 3.0f}}},
      {"a port set after the last run, saved before the next run, restored (mod-host's preset_save)",
       {kActivate, kRun, set(kHfGain, -7.25f), kSave, kRestore, kRun}, {{kHfGain, -7.25f}}},
      {"the same state in a new instance whose ports are set before the restore (a session reopened)",
       {kActivate, kRun, set(kHfGain, -7.25f), kSave, kReopen, set(kHfGain, -7.25f), kRestore, kActivate, kRun},
       {{kHfGain, -7.25f}}},
      {"a new instance, the state restored and then its port values set (lilv, jalv -l)",
       {set(kHfGain, -7.25f), kActivate, kRun, kSave, kReopen, kActivate, kRun, kRestore, set(kHfGain, -7.25f),
        kRun},
       {{kHfGain, -7.25f}}},
      {"a port changed between a restore and the next activation (mod-host's preset_load, param_set)",
       {set(kHfGain, 6.0f), kActivate, kRun, kSave, set(kHfGain, 0.0f), kRun, kDeactivate, kRestore,
        set(kHfGain, 6.0f), set(kHfGain, -3.0f), kActivate, kRun},
       {{kHfGain, -3.0f}}},
      {"a port changed between a restore and the next run",
       {set(kHfGain, 6.0f), kActivate, kRun, kSave, set(kHfGain, 0.0f), kRun, kRestore, set(kHfGain, -3.0f), kRun},
       {{kHfGain, -3.0f}}},
      {"a restored value that no port holds, run, deactivated and activated again",
       {set(kHfGain, -2.576f), kActivate, kRun, kSave, set(kHfGain, 0.0f), kRun, kRestore, kRun, kDeactivate,
        kActivate, kRun},
       {{kHfGain, -2.576f}}},
      {"a restored state saved again before any run, and restored",
       {set(kHfGain, 2.0f), set(kHp, 4.0f), kActivate, kRun, kSave, set(kHfGain, -5.0f), set(kHp, 1.0f), kRun,
        kRestore, kSave, kRestore, kRun},
       {{kHfGain, 2.0f}, {kHp, 4.0f}}},
      {"deactivated, a port changed, activated again",
       {set(kLfGain, 4.5f), kActivate, kRun, kDeactivate, set(kLfGain, -4.0f), kActivate, kRun}, {{kLfGain, -4.0f}}},
      {"a port set, then a refused restore: the port still counts",
       {kActivate, kRun, kSave, set(kOutput, 3.0f), kRestoreBroken, kRun}, {{kOutput, 3.0f}}},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.what);
    std::unique_ptr<Lv2Instance> instance = fresh();
    std::vector<uint8_t> saved;
    uint64_t frame = 0;
    for (const Action& action : order.actions) {
      switch (action.step) {
        case Step::kSet: instance->set(action.parameter, action.plain); break;
        case Step::kSave: ASSERT_EQ(instance->save(saved), LV2_STATE_SUCCESS); break;
        case Step::kRestore: ASSERT_EQ(instance->restore(saved), LV2_STATE_SUCCESS); break;
        case Step::kRestoreBroken: {
          const std::vector<uint8_t> broken(saved.begin(), saved.begin() + 150);
          ASSERT_NE(instance->restore(broken), LV2_STATE_SUCCESS);
          break;
        }
        case Step::kRun:
          render(*instance, 4, frame);
          frame += 4 * kFrames;
          break;
        case Step::kActivate: instance->activate(); break;
        case Step::kDeactivate: instance->deactivate(); break;
        case Step::kReopen: instance = fresh(); break;
      }
    }

    std::unique_ptr<Lv2Instance> reference = fresh();
    for (const auto& [parameter, plain] : order.winners) reference->set(parameter, plain);
    reference->activate();
    std::vector<float> expectedSound;
    render(*reference, 20, 0, &expectedSound);
    std::vector<uint8_t> expectedState;
    ASSERT_EQ(reference->save(expectedState), LV2_STATE_SUCCESS);

    std::vector<uint8_t> state;
    ASSERT_EQ(instance->save(state), LV2_STATE_SUCCESS);
    EXPECT_EQ(settingsOf(state), settingsOf(expectedState)) << "the saved state";
    // Activated again, it must not fall back to a stale port value.
    instance->deactivate();
    instance->activate();
    std::vector<float> sound;
    render(*instance, 20, 0, &sound);
    EXPECT_TRUE(sound == expectedSound) << "the sound";
    ASSERT_EQ(instance->save(state), LV2_STATE_SUCCESS);
    EXPECT_EQ(settingsOf(state), settingsOf(expectedState)) << "the state saved after the re-activation";
  }
}

TEST_F(Lv2HostOrdersTest, RefusedRestoreChangesNothing) {
  std::unique_ptr<Lv2Instance> source = fresh();
  source->set(kHfGain, -6.0f);
  source->set(kHp, 5.0f);
  source->activate();
  render(*source, 1, 0);
  std::vector<uint8_t> good;
  ASSERT_EQ(source->save(good), LV2_STATE_SUCCESS);

  const auto start = [&] {
    std::unique_ptr<Lv2Instance> instance = fresh();
    instance->set(kLfGain, 7.0f);
    instance->set(kOutput, -2.5f);
    instance->activate();
    return instance;
  };
  std::unique_ptr<Lv2Instance> untouched = start();
  std::vector<float> expected;
  render(*untouched, 16, 0, &expected);

  for (const std::vector<uint8_t>& broken : testhost::brokenChunksOf(good)) {
    SCOPED_TRACE("chunk of " + std::to_string(broken.size()) + " bytes");
    std::unique_ptr<Lv2Instance> instance = start();
    std::vector<float> heard;
    render(*instance, 8, 0, &heard);
    std::vector<uint8_t> before, after;
    ASSERT_EQ(instance->save(before), LV2_STATE_SUCCESS);
    EXPECT_EQ(instance->restore(broken), LV2_STATE_ERR_UNKNOWN);
    ASSERT_EQ(instance->save(after), LV2_STATE_SUCCESS);
    EXPECT_EQ(after, before);
    render(*instance, 8, 8 * kFrames, &heard);
    EXPECT_TRUE(heard == expected) << "the refused restore changed the sound";
  }
  std::unique_ptr<Lv2Instance> instance = start();
  EXPECT_EQ(instance->restore(good), LV2_STATE_SUCCESS);
  std::vector<uint8_t> back;
  ASSERT_EQ(instance->save(back), LV2_STATE_SUCCESS);
  EXPECT_EQ(settingsOf(back), settingsOf(good));
}

// Hosts must connect every port; one that leaves an output unconnected still
// hears the other channel as it sounds in stereo.
TEST_F(Lv2HostOrdersTest, AnUnconnectedOutputDoesNotSilenceTheOther) {
  const auto setUp = [&] {
    std::unique_ptr<Lv2Instance> instance = fresh();
    instance->set(kHfGain, 5.0f);
    instance->set(kHp, 2.0f);
    instance->activate();
    return instance;
  };
  std::vector<float> in[2], stereo[2];
  for (int c = 0; c < 2; ++c) {
    in[c].resize(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) in[c][i] = signalAt(i, c);
  }
  std::unique_ptr<Lv2Instance> both = setUp();
  for (int c = 0; c < 2; ++c) stereo[c].assign(kFrames, 0.0f);
  both->run(in[0].data(), in[1].data(), stereo[0].data(), stereo[1].data(), kFrames);

  for (int connected = 0; connected < 2; ++connected) {
    SCOPED_TRACE(connected == 0 ? "left only" : "right only");
    std::unique_ptr<Lv2Instance> one = setUp();
    std::vector<float> out(kFrames, 123.0f);
    float* outputs[2] = {nullptr, nullptr};
    outputs[connected] = out.data();
    one->run(in[0].data(), in[1].data(), outputs[0], outputs[1], kFrames);
    EXPECT_TRUE(out == stereo[connected]);
  }
}

// Port numbers a host must never use, the ones where an index counted in
// signed integers turns negative among them: ignored, the instance unharmed.
TEST_F(Lv2HostOrdersTest, PortNumbersPastTheLastAreIgnored) {
  std::unique_ptr<Lv2Instance> reference = fresh();
  reference->activate();
  std::vector<float> expected;
  render(*reference, 4, 0, &expected);

  std::unique_ptr<Lv2Instance> instance = fresh();
  float stray = 7.0f;
  for (const uint32_t port : {Lv2Instance::kNumPorts, 0x7fffffffu, 0x80000000u, 0x80000003u, 0x80000004u,
                              0x80000005u, 0xfffffffcu, 0xffffffffu}) {
    instance->connect(port, &stray);
  }
  instance->activate();
  std::vector<float> sound;
  render(*instance, 4, 0, &sound);
  EXPECT_TRUE(sound == expected);
  EXPECT_EQ(stray, 7.0f);
}

}  // namespace
