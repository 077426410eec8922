// The plain kernel, for processors without a fused multiply-add instruction:
// the register groups of the fast kernels with each product rounded before
// its add, compiled for the architecture's baseline. On x86-64 an SSE2
// register holds both channels of a stage; elsewhere (VFPv3 on armhf, whose
// 16 double registers hold one stage) the two channels run side by side in
// scalar registers, each stage over the stretch on its own with the first
// stage of a section storing its tap, as the VFPv4 kernel does.
#include "engine/stage_group.h"
#include "engine/stage_kernel.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace quillet {
namespace {

#if defined(__x86_64__)
struct Sse2Stage {
  __m128d v;
  static constexpr int kStages = 1;
  static Sse2Stage load(const double* p) { return {_mm_loadu_pd(p)}; }
  static Sse2Stage broadcast(double x) { return {_mm_set1_pd(x)}; }
  void store(double* p) const { _mm_storeu_pd(p, v); }
};

inline Sse2Stage operator*(Sse2Stage a, Sse2Stage b) { return {_mm_mul_pd(a.v, b.v)}; }
inline Sse2Stage operator+(Sse2Stage a, Sse2Stage b) { return {_mm_add_pd(a.v, b.v)}; }
inline Sse2Stage multiplyAdd(Sse2Stage a, Sse2Stage b, Sse2Stage c) { return a * b + c; }

// 16 registers: two stages of seven values each, with room for the products;
// the taps stored as the stages take their frames.
void runStagesPlain(const StageChain& chain, Frame* frames, int32_t frameCount) {
  runStageChain<Sse2Stage, 2, true>(chain, frames, frameCount);
}
constexpr const char* kName = "sse2";
#else
void runStagesPlain(const StageChain& chain, Frame* frames, int32_t frameCount) {
  runStageChain<DoublePairOf<ProductRounded>, 1, true>(chain, frames, frameCount);
}
#if defined(__arm__)
constexpr const char* kName = "vfpv3";
#else
constexpr const char* kName = "plain";
#endif
#endif

}  // namespace

StageKernel plainStageKernel() { return {kName, runStagesPlain, InstructionSet::plain()}; }

}  // namespace quillet
