// Instances come and go as in a validator or a busy session: hundreds created
// and closed, several alive at once with their calls interleaved, the library
// itself loaded and unloaded again and again, and instances on several threads
// at once. Each instance keeps its own state whatever the others do, the same
// input gives the same output bits in every instance, and nothing is left
// behind (the address sanitizer build checks for leaks at the end of each
// test).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/parameter_indices.h"
#include "tests/host/test_host.h"

namespace {

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// One instance with the cells its host last saw it take.
struct Tracked {
  explicit Tracked(const testhost::PluginLibrary& library) : effect(library.entry()(&hostCallback)) {}
  ~Tracked() {
    if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;

  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }
  void remember() {
    expected.resize(static_cast<size_t>(effect->numParams));
    for (int32_t i = 0; i < effect->numParams; ++i) expected[static_cast<size_t>(i)] = effect->getParameter(effect, i);
  }
  std::vector<uint8_t> chunk() {
    void* data = nullptr;
    const intptr_t size = dispatch(effGetChunk, 0, 0, &data);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
  }

  AEffect* effect;
  std::vector<float> expected;
};

// A block of a fixed two-tone signal; returns its output, left then right.
std::vector<float> renderBlock(AEffect* effect, int32_t frames, uint64_t start) {
  std::vector<float> in[2], out[2];
  for (int c = 0; c < 2; ++c) {
    in[c].resize(static_cast<size_t>(frames));
    out[c].assign(static_cast<size_t>(frames), 0.0f);
    for (int32_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(start + static_cast<uint64_t>(i));
      in[c][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(t * 0.021 * (c + 1)) + 0.1 * std::sin(t * 0.6));
    }
  }
  float* inputs[2] = {in[0].data(), in[1].data()};
  float* outputs[2] = {out[0].data(), out[1].data()};
  effect->processReplacing(effect, inputs, outputs, frames);
  out[0].insert(out[0].end(), out[1].begin(), out[1].end());
  return out[0];
}

// A session on one instance: set-up, a program, a few knobs, blocks.
std::vector<float> session(AEffect* effect, int variant) {
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, variant % 2 == 0 ? 44100.0f : 48000.0f);
  effect->dispatcher(effect, effSetBlockSize, 0, 256, nullptr, 0.0f);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
  effect->dispatcher(effect, effSetProgram, 0, variant % 6, nullptr, 0.0f);
  std::vector<float> all;
  for (int block = 0; block < 20; ++block) {
    if (block == 8) effect->setParameter(effect, 5, 0.9f);
    if (block == 12) effect->setParameter(effect, 2, 0.4f);
    const std::vector<float> out = renderBlock(effect, 256, static_cast<uint64_t>(block) * 256);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Lifecycle, HundredsOfInstancesInterleavedKeepTheirOwnState) {
  testhost::PluginLibrary library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  constexpr int kInstances = 400;
  constexpr size_t kAliveAtMost = 8;
  std::mt19937 random(2024);
  std::vector<std::unique_ptr<Tracked>> alive;
  int created = 0;
  int operations = 0;
  uint64_t frame = 0;

  while (created < kInstances || !alive.empty()) {
    const uint32_t choice = random() % 10;
    if ((choice == 0 || alive.empty()) && created < kInstances && alive.size() < kAliveAtMost) {
      alive.push_back(std::make_unique<Tracked>(library));
      ASSERT_NE(alive.back()->effect, nullptr);
      alive.back()->remember();
      ++created;
    } else if (choice == 1 || created >= kInstances) {
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(random() % alive.size()));  // effClose
    } else {
      Tracked& one = *alive[random() % alive.size()];
      switch (choice) {
        case 2:
          one.effect->setParameter(one.effect, static_cast<int32_t>(random() % 21),
                                   static_cast<float>(random() % 101) / 100.0f);
          break;
        case 3:
          one.dispatch(effSetProgram, 0, static_cast<intptr_t>(random() % 6));
          break;
        case 4: {  // a chunk from one instance into another
          Tracked& other = *alive[random() % alive.size()];
          std::vector<uint8_t> saved = one.chunk();
          ASSERT_EQ(other.dispatch(effSetChunk, 0, static_cast<intptr_t>(saved.size()), saved.data()), 1);
          other.remember();
          break;
        }
        case 5:
          one.dispatch(effSetSampleRate, 0, 0, nullptr, random() % 2 == 0 ? 44100.0f : 48000.0f);
          one.dispatch(effSetBlockSize, 0, 64 << (random() % 4));
          one.dispatch(effMainsChanged, 0, 1);
          break;
        case 6:
          one.dispatch(effMainsChanged, 0, 0);
          break;
        default:
          renderBlock(one.effect, 1 + static_cast<int32_t>(random() % 512), frame);
          frame += 512;
          break;
      }
      one.remember();
    }
    ++operations;
    // Whatever happened to one instance, no other moved; the meters aside,
    // not even the one that rendered.
    for (const auto& each : alive) {
      for (int32_t i = 0; i < each->effect->numParams; ++i) {
        if (quillet::isMeter(i)) continue;  // cells the model writes itself
        const float now = each->effect->getParameter(each->effect, i);
        ASSERT_EQ(std::memcmp(&now, &each->expected[static_cast<size_t>(i)], sizeof now), 0)
            << "parameter " << i << " moved after operation " << operations;
      }
    }
  }
  std::printf("%d instances created and closed, at most %zu alive at once, %d operations\n", created,
              kAliveAtMost, operations);
}

TEST(Lifecycle, LibraryLoadedAndUnloadedAgainAndAgain) {
  std::vector<float> first;
  for (int cycle = 0; cycle < 25; ++cycle) {
    testhost::PluginLibrary library;
    ASSERT_TRUE(library.isLoaded()) << library.error();
    AEffect* a = library.entry()(&hostCallback);
    AEffect* b = library.entry()(&hostCallback);  // a second one, left open until after the first closes
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<float> out = session(a, 3);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0.0f);
    renderBlock(b, 128, 0);
    b->dispatcher(b, effClose, 0, 0, nullptr, 0.0f);
    if (cycle == 0) first = out;
    EXPECT_TRUE(sameBits(out, first)) << "load " << cycle << " rendered other bits";
  }
}

TEST(Lifecycle, InstancesOnSeveralThreadsAtOnce) {
#ifdef QUILLET_NO_GUEST_THREADS
  GTEST_SKIP() << "no threads under the emulator";
#endif
  testhost::PluginLibrary library;
  ASSERT_TRUE(library.isLoaded()) << library.error();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 12;
  std::vector<std::vector<float>> reference(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    AEffect* effect = library.entry()(&hostCallback);
    reference[static_cast<size_t>(t)] = session(effect, t);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  }

  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kPerThread; ++n) {
        AEffect* effect = library.entry()(&hostCallback);
        if (effect == nullptr || !sameBits(session(effect, t), reference[static_cast<size_t>(t)])) {
          ++mismatches[static_cast<size_t>(t)];
        }
        if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}

}  // namespace
