// The x86_64 kernel for processors with AVX-512: a 512-bit register holds
// four stages, both channels each (stage j + mK in its m-th quarter, of a
// group of up to 4K stages, stage_group.h), and the 32 registers hold the
// state of a whole chain of the usual length, so that one group of six
// registers runs 21 stages: 30 multiplies and fused multiply-adds a step,
// where the AVX2 kernel needs 55. Groups span sections, storing the frames
// their taps ask for as the stages take them.
#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined
// register, which its own uninitialised-value warnings then report.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "engine/stage_group.h"
#include "engine/stage_kernel.h"

namespace quillet {

void runStagesAvx2(const StageChain& chain, Frame* frames, int32_t frameCount);

namespace {

// Four stages, both channels each: [stage 0 left, right, stage 1 left, ...].
struct Avx512StageQuad {
  __m512d v;
  static constexpr int kStages = 4;
  // Tiles of two frames (stage_group.h), skewed for stretches of 224 frames
  // and more (the fastest of each, measured on a Zen 5 core).
  static constexpr int kTileFrames = 2;
  static constexpr int kSkewedTileFrames = 2;
  static constexpr int kSkewedFromFrames = 224;
  static void holdInRegisters(Avx512StageQuad& a, Avx512StageQuad& b, Avx512StageQuad& c,
                              Avx512StageQuad& d, Avx512StageQuad& e) {
    asm("" : "+v"(a.v), "+v"(b.v), "+v"(c.v), "+v"(d.v), "+v"(e.v));
  }
  static Avx512StageQuad broadcast(double x) { return {_mm512_set1_pd(x)}; }
  static Avx512StageQuad spread(const double (&x)[4]) {
    return {_mm512_setr_pd(x[0], x[0], x[1], x[1], x[2], x[2], x[3], x[3])};
  }
  static Avx512StageQuad loadStates(double* const (&p)[4]) {
    return {_mm512_setr_pd(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1])};
  }
  void storeStates(double* const (&p)[4]) const {
    for (int m = 0; m < 4; ++m) storeStage(m, p[m]);
  }
  // The chain's next frame (zeros where stage 0 has none) in the first
  // quarter, `last`'s first three quarters in the others.
  static Avx512StageQuad enter(const double* frame, bool has, Avx512StageQuad last) {
    const __m512i shifted = _mm512_alignr_epi64(_mm512_castpd_si512(last.v), _mm512_castpd_si512(last.v), 6);
    const __m512d rest = _mm512_maskz_mov_pd(0xfc, _mm512_castsi512_pd(shifted));
    return {has ? _mm512_mask_loadu_pd(rest, 0x03, frame) : rest};
  }
  void storeStage(int m, double* p) const {
    const __m256d half = m < 2 ? _mm512_castpd512_pd256(v) : _mm512_extractf64x4_pd(v, 1);
    _mm_storeu_pd(p, m % 2 == 0 ? _mm256_castpd256_pd128(half) : _mm256_extractf128_pd(half, 1));
  }
  static Avx512StageQuad keep(const bool (&has)[4], Avx512StageQuad next, Avx512StageQuad old) {
    unsigned mask = 0;
    for (int m = 0; m < 4; ++m) mask |= has[m] ? 3u << (2 * m) : 0u;
    return {_mm512_mask_blend_pd(static_cast<__mmask8>(mask), old.v, next.v)};
  }
};

inline Avx512StageQuad multiplyAdd(Avx512StageQuad a, Avx512StageQuad b, Avx512StageQuad c) {
  return {_mm512_fmadd_pd(a.v, b.v, c.v)};
}
inline Avx512StageQuad operator*(Avx512StageQuad a, Avx512StageQuad b) { return {_mm512_mul_pd(a.v, b.v)}; }
inline Avx512StageQuad operator+(Avx512StageQuad a, Avx512StageQuad b) { return {_mm512_add_pd(a.v, b.v)}; }

}  // namespace

// Groups of up to six registers, 24 stages; a chain of more runs in two. A
// stretch with hand-overs (a gain glide) runs in pieces of 16 frames or so,
// each filling and emptying the group: there the AVX2 kernel, whose three
// frames a tile load each coefficient once for more frames, is still a
// little faster (glide 30.3 ns per frame against 31.6).
void runStagesAvx512(const StageChain& chain, Frame* frames, int32_t frameCount) {
  if (chain.handOverCount() > 0) {
    runStagesAvx2(chain, frames, frameCount);
    return;
  }
  runStageChain<Avx512StageQuad, 6, true>(chain, frames, frameCount);
}

}  // namespace quillet
#endif
