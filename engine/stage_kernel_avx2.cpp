// The x86_64 kernel for processors with AVX2 and FMA: one 128-bit register
// holds both channels of a stage. States and outputs of four stages take 12 of
// the 16 registers; the coefficients are read from memory by the arithmetic
// instructions themselves.
#if defined(__x86_64__)
#include <immintrin.h>

#include "engine/stage_group.h"
#include "engine/stage_kernel.h"

namespace quillet {
namespace {

struct Avx2Pair {
  __m128d v;
  static Avx2Pair load(const double* p) { return {_mm_loadu_pd(p)}; }
  static Avx2Pair broadcast(double x) { return {_mm_set1_pd(x)}; }
  void store(double* p) const { _mm_storeu_pd(p, v); }
};

inline Avx2Pair multiplyAdd(Avx2Pair a, Avx2Pair b, Avx2Pair c) { return {_mm_fmadd_pd(a.v, b.v, c.v)}; }
inline Avx2Pair operator*(Avx2Pair a, Avx2Pair b) { return {_mm_mul_pd(a.v, b.v)}; }
inline Avx2Pair operator+(Avx2Pair a, Avx2Pair b) { return {_mm_add_pd(a.v, b.v)}; }

}  // namespace

void runStagesAvx2(Biquad* stages, int32_t count, double (*frames)[kMaxChannels],
                   int32_t frameCount) {
  runStagesInGroups<Avx2Pair, 4>(stages, count, frames, frameCount);
}

}  // namespace quillet
#endif
