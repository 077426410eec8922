// Prints the stage kernel a new engine chooses on this processor and which
// twins of the other loops run beside it: "kernel NAME fused|exact|plain".
#include <cstdio>
#include <memory>

#include "engine/filter_engine.h"
#include "engine/stage_kernel.h"

int main() {
  const auto engine = std::make_unique<quillet::FilterEngine>();
  const quillet::InstructionSet instructions = engine->instructions();
  std::printf("kernel %s %s\n", quillet::chooseStageKernel().name,
              instructions.hasFusedMultiplyAdd() ? "fused" : instructions.isPlain() ? "plain" : "exact");
  return 0;
}
