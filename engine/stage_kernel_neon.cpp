// The aarch64 kernel: one NEON register holds both channels of a stage. Of the
// 32 registers a stage takes eight (five coefficients, two states, its
// output), so groups of three stages stay in registers with room for the
// products in flight.
#if defined(__aarch64__)
#include <arm_neon.h>

#include "engine/stage_group.h"
#include "engine/stage_kernel.h"

namespace quillet {
namespace {

struct NeonPair {
  float64x2_t v;
  static constexpr int kStages = 1;
  static NeonPair load(const double* p) { return {vld1q_f64(p)}; }
  static NeonPair broadcast(double x) { return {vdupq_n_f64(x)}; }
  void store(double* p) const { vst1q_f64(p, v); }
};

// vfmaq_f64(c, a, b) is c + a * b rounded once, lane by lane.
inline NeonPair multiplyAdd(NeonPair a, NeonPair b, NeonPair c) { return {vfmaq_f64(c.v, a.v, b.v)}; }
inline NeonPair operator*(NeonPair a, NeonPair b) { return {vmulq_f64(a.v, b.v)}; }
inline NeonPair operator+(NeonPair a, NeonPair b) { return {vaddq_f64(a.v, b.v)}; }

}  // namespace

void runStagesNeon(const StageChain& chain, Frame* frames, int32_t frameCount) {
  runStageChain<NeonPair, 3, false>(chain, frames, frameCount);
}

}  // namespace quillet
#endif
