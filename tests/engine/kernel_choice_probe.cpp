// Prints the stage kernel a new engine chooses on this processor and whether
// it runs the fused twins of the other loops: "kernel NAME fused 0|1".
#include <cstdio>
#include <memory>

#include "engine/filter_engine.h"
#include "engine/stage_kernel.h"

int main() {
  const auto engine = std::make_unique<quillet::FilterEngine>();
  std::printf("kernel %s fused %d\n", quillet::chooseStageKernel().name,
              engine->instructions().hasFusedMultiplyAdd() ? 1 : 0);
  return 0;
}
