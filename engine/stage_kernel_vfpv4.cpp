// The armhf kernel for VFPv4: scalar double registers with a fused
// multiply-add instruction (vfma.f64). The 16 double registers hold one stage
// with both channels (five coefficients, four states, two outputs), so each
// stage runs over the stretch on its own, the two channels' chains side by
// side. The first stage of a section stores the frames it reads to the
// section's tap: the copy then costs two stores a frame rather than a pass of
// its own through memory.
#if defined(__arm__)
#include <cmath>

#include "engine/stage_group.h"
#include "engine/stage_kernel.h"

namespace quillet {
namespace {

struct ScalarPair {
  double left, right;
  static ScalarPair load(const double* p) { return {p[0], p[1]}; }
  static ScalarPair broadcast(double x) { return {x, x}; }
  void store(double* p) const {
    p[0] = left;
    p[1] = right;
  }
};

inline ScalarPair multiplyAdd(ScalarPair a, ScalarPair b, ScalarPair c) {
  return {std::fma(a.left, b.left, c.left), std::fma(a.right, b.right, c.right)};
}
inline ScalarPair operator*(ScalarPair a, ScalarPair b) { return {a.left * b.left, a.right * b.right}; }
inline ScalarPair operator+(ScalarPair a, ScalarPair b) { return {a.left + b.left, a.right + b.right}; }

}  // namespace

void runStagesVfpv4(const StageChain& chain, double (*frames)[kMaxChannels], int32_t frameCount) {
  runStageChain<ScalarPair, 1, true>(chain, frames, frameCount);
}

}  // namespace quillet
#endif
