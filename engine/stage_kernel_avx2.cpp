// The x86_64 kernel for processors with AVX2 and FMA. The processor would
// wait on a stage's chain of operations unless many stages are in flight, so
// a 256-bit register holds two stages, both channels each: stage j in its low
// half, stage K + j in its high half, of a group of 2K stages run skewed (in
// step t, stage i works on frame t - i). Register j then takes its input from
// register j - 1 as a whole, and only the first needs its halves put
// together: the chain's next frame low, stage K - 1's output high. Groups span
// sections, storing the frames their taps ask for as the stages take them; a
// chain of odd length runs its last stage on its own in a 128-bit register.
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

// Both channels of stages low and high: [low 0, low 1, high 0, high 1].
inline __m256d bothStages(double low, double high) { return _mm256_setr_pd(low, low, high, high); }

template <int K>
void runPairedGroup(Biquad* const* stages, double (*const* taps)[kMaxChannels],
                    double (*frames)[kMaxChannels], int32_t frameCount) {
  // Negated feedback coefficients: (-a1) * y is exactly -(a1 * y).
  __m256d b0[K], b1[K], b2[K], minusA1[K], minusA2[K], s1[K], s2[K], y[K];
  for (int j = 0; j < K; ++j) {
    const Biquad& low = *stages[j];
    const Biquad& high = *stages[K + j];
    b0[j] = bothStages(low.b0, high.b0);
    b1[j] = bothStages(low.b1, high.b1);
    b2[j] = bothStages(low.b2, high.b2);
    minusA1[j] = bothStages(-low.a1, -high.a1);
    minusA2[j] = bothStages(-low.a2, -high.a2);
    s1[j] = _mm256_loadu2_m128d(high.s1, low.s1);
    s2[j] = _mm256_loadu2_m128d(high.s2, low.s2);
    y[j] = _mm256_setzero_pd();
  }
  // Stage i has a frame in step t when 0 <= t - i < frameCount; in a step
  // where not all have one, those without keep their state.
  auto step = [&](int32_t t, bool full) __attribute__((always_inline)) {
    auto has = [&](int32_t i) { return full || (t - i >= 0 && t - i < frameCount); };
    // Stage K - 1's output of the step before, for stage K: register K - 1
    // is overwritten before register 0 is reached.
    const __m128d middle = _mm256_castpd256_pd128(y[K - 1]);
#pragma GCC unroll 8
    for (int j = K - 1; j >= 0; --j) {
      __m256d x = y[j > 0 ? j - 1 : 0];
      if (j == 0) {
        const __m128d in = has(0) ? _mm_loadu_pd(frames[t]) : _mm_setzero_pd();
        x = _mm256_insertf128_pd(_mm256_castpd128_pd256(in), middle, 1);
      }
      const bool lowHas = has(j);
      const bool highHas = has(K + j);
      if (taps[j] != nullptr && lowHas) _mm_storeu_pd(taps[j][t - j], _mm256_castpd256_pd128(x));
      if (taps[K + j] != nullptr && highHas) {
        _mm_storeu_pd(taps[K + j][t - K - j], _mm256_extractf128_pd(x, 1));
      }
      const __m256d out = _mm256_fmadd_pd(b0[j], x, s1[j]);
      const __m256d nextS1 =
          _mm256_add_pd(s2[j], _mm256_fmadd_pd(b1[j], x, _mm256_mul_pd(minusA1[j], out)));
      const __m256d nextS2 = _mm256_fmadd_pd(b2[j], x, _mm256_mul_pd(minusA2[j], out));
      y[j] = out;
      if (full) {
        s1[j] = nextS1;
        s2[j] = nextS2;
      } else {
        const __m256d keepNew = _mm256_castsi256_pd(_mm256_setr_epi64x(
            lowHas ? -1 : 0, lowHas ? -1 : 0, highHas ? -1 : 0, highHas ? -1 : 0));
        s1[j] = _mm256_blendv_pd(s1[j], nextS1, keepNew);
        s2[j] = _mm256_blendv_pd(s2[j], nextS2, keepNew);
      }
    }
    if (has(2 * K - 1)) _mm_storeu_pd(frames[t - (2 * K - 1)], _mm256_extractf128_pd(y[K - 1], 1));
  };
  const int32_t steps = frameCount + 2 * K - 1;
  int32_t t = 0;
  for (; t < 2 * K - 1 && t < steps; ++t) step(t, false);
  for (; t < frameCount; ++t) step(t, true);
  for (; t < steps; ++t) step(t, false);
  for (int j = 0; j < K; ++j) {
    Biquad& low = *stages[j];
    Biquad& high = *stages[K + j];
    _mm256_storeu2_m128d(high.s1, low.s1, s1[j]);
    _mm256_storeu2_m128d(high.s2, low.s2, s2[j]);
  }
}

// A group of 2 * units stages, 1 to K units.
template <int K>
void runPairedGroupOfSize(int32_t units, Biquad* const* stages,
                          double (*const* taps)[kMaxChannels], double (*frames)[kMaxChannels],
                          int32_t frameCount) {
  if constexpr (K > 1) {
    if (units < K) {
      runPairedGroupOfSize<K - 1>(units, stages, taps, frames, frameCount);
      return;
    }
  }
  runPairedGroup<K>(stages, taps, frames, frameCount);
}

// Registers of two stages per group: five, ten stages in flight.
constexpr int32_t kMaxUnits = 5;

void runChainAvx2(const StageChain& chain, double (*frames)[kMaxChannels], int32_t frameCount) {
  if (chain.count < 1 || frameCount < 1) return;
  const int32_t units = chain.count / 2;
  const int32_t groups = (units + kMaxUnits - 1) / kMaxUnits;
  int32_t first = 0;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t size = units / groups + (g < units % groups ? 1 : 0);
    runPairedGroupOfSize<kMaxUnits>(size, chain.stages + first, chain.taps + first, frames,
                                    frameCount);
    first += 2 * size;
  }
  if (first < chain.count) {
    runStageGroupOfSize<Avx2Pair, 1, true>(1, chain, first, frames, frameCount);
  }
}

}  // namespace

// A group's stages run skewed by up to 2 * kMaxUnits frames, more than lie
// between two hand-overs: the stretch runs in pieces between them instead,
// the stages given each piece's coefficients (the last set their own).
void runStagesAvx2(const StageChain& chain, double (*frames)[kMaxChannels], int32_t frameCount) {
  const int32_t handOvers = chain.handOverCount();
  if (handOvers == 0) {
    runChainAvx2(chain, frames, frameCount);
    return;
  }
  StageChain piece = chain;
  piece.handOvers = nullptr;
  for (int32_t k = 0; k <= handOvers; ++k) {
    const int32_t from = k > 0 ? chain.handOvers->frame[k - 1] : 0;
    const int32_t to = k < handOvers ? chain.handOvers->frame[k] : frameCount;
    for (int32_t i = 0; i < chain.count; ++i) {
      const StageCoefficients& q = chain.handOvers->sets[k][i];
      Biquad& stage = *chain.stages[i];
      stage.b0 = q.b0;
      stage.b1 = q.b1;
      stage.b2 = q.b2;
      stage.a1 = q.a1;
      stage.a2 = q.a2;
      piece.taps[i] = chain.taps[i] != nullptr ? chain.taps[i] + from : nullptr;
    }
    runChainAvx2(piece, frames + from, to - from);
  }
}

}  // namespace quillet
#endif
