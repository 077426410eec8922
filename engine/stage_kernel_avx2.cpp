// The x86_64 kernel for processors with AVX2 and FMA. The processor would
// wait on a stage's chain of operations unless many stages are in flight, so
// a 256-bit register holds two stages, both channels each: stage j in its low
// half, stage K + j in its high half, of a group of up to 2K stages, and one
// group of eleven registers runs the usual chain of up to 22 stages
// (stage_group.h). The registers run in tiles of a few frames, each loading
// its coefficients once a tile: with every use of a coefficient a load, two
// loads a cycle would bound the kernel before its multiplies did. Groups span
// sections, storing the frames their taps ask for as the stages take them; a
// group of odd length leaves one half idle.
#if defined(__x86_64__)
#include <immintrin.h>

#include "engine/stage_group.h"
#include "engine/stage_kernel.h"

namespace quillet {
namespace {

// Two stages, both channels each: [low 0, low 1, high 0, high 1].
struct Avx2StagePair {
  __m256d v;
  static constexpr int kStages = 2;
  // Tiles (stage_group.h): of three frames for stretches shorter than 384
  // frames, skewed tiles of two from there on (the fastest of each, measured
  // on a Zen 5 core; the skewed run faster but take longer to fill).
  static constexpr int kTileFrames = 3;
  static constexpr int kSkewedTileFrames = 2;
  static constexpr int kSkewedFromFrames = 384;
  static void holdInRegisters(Avx2StagePair& a, Avx2StagePair& b, Avx2StagePair& c,
                              Avx2StagePair& d, Avx2StagePair& e) {
    asm("" : "+x"(a.v), "+x"(b.v), "+x"(c.v), "+x"(d.v), "+x"(e.v));
  }
  static Avx2StagePair broadcast(double x) { return {_mm256_set1_pd(x)}; }
  static Avx2StagePair spread(const double (&x)[2]) { return {_mm256_setr_pd(x[0], x[0], x[1], x[1])}; }
  static Avx2StagePair loadStates(double* const (&p)[2]) { return {_mm256_loadu2_m128d(p[1], p[0])}; }
  void storeStates(double* const (&p)[2]) const { _mm256_storeu2_m128d(p[1], p[0], v); }
  // The chain's next frame (zeros where the low stage has none) low, the low
  // half of `last` high.
  static Avx2StagePair enter(const double* frame, bool has, Avx2StagePair last) {
    const __m128d in = has ? _mm_loadu_pd(frame) : _mm_setzero_pd();
    return {_mm256_insertf128_pd(_mm256_castpd128_pd256(in), _mm256_castpd256_pd128(last.v), 1)};
  }
  void storeStage(int m, double* p) const {
    _mm_storeu_pd(p, m == 0 ? _mm256_castpd256_pd128(v) : _mm256_extractf128_pd(v, 1));
  }
  static Avx2StagePair keep(const bool (&has)[2], Avx2StagePair next, Avx2StagePair old) {
    const __m256d keepNew = _mm256_castsi256_pd(
        _mm256_setr_epi64x(has[0] ? -1 : 0, has[0] ? -1 : 0, has[1] ? -1 : 0, has[1] ? -1 : 0));
    return {_mm256_blendv_pd(old.v, next.v, keepNew)};
  }
};

inline Avx2StagePair multiplyAdd(Avx2StagePair a, Avx2StagePair b, Avx2StagePair c) {
  return {_mm256_fmadd_pd(a.v, b.v, c.v)};
}
inline Avx2StagePair operator*(Avx2StagePair a, Avx2StagePair b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline Avx2StagePair operator+(Avx2StagePair a, Avx2StagePair b) { return {_mm256_add_pd(a.v, b.v)}; }

}  // namespace

void runStagesAvx2(const StageChain& chain, Frame* frames, int32_t frameCount) {
  runStageChain<Avx2StagePair, 11, true>(chain, frames, frameCount);
}

}  // namespace quillet
#endif
