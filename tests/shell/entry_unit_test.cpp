// The entry point with a plug-in factory the test controls: construction that
// runs out of memory, or fails otherwise, comes back to the host as null.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "tests/shell/fake_plugin.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback hostCallback);

namespace {

enum class Construction { Succeeds, RunsOutOfMemory, AllocatesTooMuch, Throws };
Construction construction = Construction::Succeeds;

// Asks for nearly the whole address space: std::bad_alloc for real, on 32-bit
// targets too. The size is opaque to the compiler so that it cannot object.
volatile size_t greedySize = static_cast<size_t>(-1) - 4096;

struct GreedyPlugin : FakePlugin {
  GreedyPlugin() : hoard(new char[greedySize]) {}
  std::unique_ptr<char[]> hoard;
};

intptr_t acceptingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

mpc::Plugin* mpc::createPlugin() {
  switch (construction) {
    case Construction::RunsOutOfMemory:
      throw std::bad_alloc();
    case Construction::AllocatesTooMuch:
      return new GreedyPlugin;
    case Construction::Throws:
      throw std::runtime_error("construction failed");
    case Construction::Succeeds:
      break;
  }
  return new FakePlugin;
}

TEST(EntryTest, FailedConstructionAnswersNull) {
  for (Construction failure :
       {Construction::RunsOutOfMemory, Construction::AllocatesTooMuch, Construction::Throws}) {
    construction = failure;
    EXPECT_EQ(VSTPluginMain(&acceptingHost), nullptr);
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
  }
  construction = Construction::Succeeds;
  AEffect* effect = VSTPluginMain(&acceptingHost);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(static_cast<mpc::Plugin*>(effect->object)->effect, effect);
  EXPECT_EQ(static_cast<mpc::Plugin*>(effect->object)->hostCallback, &acceptingHost);
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
