// Vectors of filter stage lanes: each stage takes two lanes, one per channel.
// StageVector1 holds one stage, StageVector2 (x86_64 with AVX2 and FMA only)
// two. Every lane does exactly the IEEE operation of its scalar form: a fused
// multiply-add is one fused multiply-add per lane (rounded once), a product or
// a sum is rounded as the scalar one is, so vector code gives the same bits as
// scalar code on every build.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define QUILLET_STAGE_VECTOR_AVX2 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#define QUILLET_STAGE_VECTOR_NEON 1
#endif

namespace quillet {

#if defined(QUILLET_STAGE_VECTOR_AVX2) || defined(QUILLET_STAGE_VECTOR_NEON)
// Vector registers hold a stage's two channels.
constexpr bool kStageVectorRegisters = true;
#else
constexpr bool kStageVectorRegisters = false;
#endif

#if defined(QUILLET_STAGE_VECTOR_AVX2)

// One stage, both channels: [channel 0, channel 1].
struct StageVector1 {
  static constexpr int kStages = 1;
  __m128d v;

  static StageVector1 zero() { return {_mm_setzero_pd()}; }
  static StageVector1 broadcast(double x) { return {_mm_set1_pd(x)}; }
  static StageVector1 load(const double* p) { return {_mm_loadu_pd(p)}; }
  void store(double* p) const { _mm_storeu_pd(p, v); }
  static StageVector1 chained(const double* before, const double*) { return load(before); }
  static StageVector1 chained(StageVector1 before, StageVector1) { return before; }
  // A unit's coefficient lanes.
  static StageVector1 coefficient(const double* lanes) { return load(lanes); }
  // One frame (two doubles) in the lanes of every stage.
  static StageVector1 fromFrame(const double* frame) { return load(frame); }
  // Lanes of stage h (0 only) from two doubles at inputs[h].
  static StageVector1 gather(const double* const* inputs) { return load(inputs[0]); }
  // a where stage h is kept, b elsewhere.
  static StageVector1 select(StageVector1 a, StageVector1 b, const bool* keepA) {
    return keepA[0] ? a : b;
  }
};

inline StageVector1 fusedMultiplyAdd(StageVector1 a, StageVector1 b, StageVector1 c) {
  return {_mm_fmadd_pd(a.v, b.v, c.v)};
}
inline StageVector1 operator*(StageVector1 a, StageVector1 b) { return {_mm_mul_pd(a.v, b.v)}; }
inline StageVector1 operator+(StageVector1 a, StageVector1 b) { return {_mm_add_pd(a.v, b.v)}; }

// Two stages, both channels each: [stage 0 channel 0, stage 0 channel 1,
// stage 1 channel 0, stage 1 channel 1].
struct StageVector2 {
  static constexpr int kStages = 2;
  __m256d v;

  static StageVector2 zero() { return {_mm256_setzero_pd()}; }
  static StageVector2 load(const double* p) { return {_mm256_loadu_pd(p)}; }
  void store(double* p) const { _mm256_storeu_pd(p, v); }
  // The input of a unit whose first stage follows the last stage of the unit
  // before it and whose second stage follows its first: [last stage of
  // `before`, first stage of `own`], both as they were stored at the last step.
  static StageVector2 chained(const double* before, const double* own) {
    return {_mm256_permute2f128_pd(_mm256_loadu_pd(before), _mm256_loadu_pd(own), 0x21)};
  }
  static StageVector2 chained(StageVector2 before, StageVector2 own) {
    return {_mm256_permute2f128_pd(before.v, own.v, 0x21)};
  }
  static StageVector2 coefficient(const double* lanes) { return load(lanes); }
  static StageVector2 fromFrame(const double* frame) {
    return {_mm256_broadcast_pd(reinterpret_cast<const __m128d*>(frame))};
  }
  static StageVector2 gather(const double* const* inputs) {
    return {_mm256_loadu2_m128d(inputs[1], inputs[0])};
  }
  static StageVector2 select(StageVector2 a, StageVector2 b, const bool* keepA) {
    const __m256d mask = _mm256_castsi256_pd(_mm256_setr_epi64x(
        keepA[0] ? -1 : 0, keepA[0] ? -1 : 0, keepA[1] ? -1 : 0, keepA[1] ? -1 : 0));
    return {_mm256_blendv_pd(b.v, a.v, mask)};
  }
};

inline StageVector2 fusedMultiplyAdd(StageVector2 a, StageVector2 b, StageVector2 c) {
  return {_mm256_fmadd_pd(a.v, b.v, c.v)};
}
inline StageVector2 operator*(StageVector2 a, StageVector2 b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline StageVector2 operator+(StageVector2 a, StageVector2 b) { return {_mm256_add_pd(a.v, b.v)}; }

#elif defined(QUILLET_STAGE_VECTOR_NEON)

struct StageVector1 {
  static constexpr int kStages = 1;
  float64x2_t v;

  static StageVector1 zero() { return {vdupq_n_f64(0.0)}; }
  static StageVector1 broadcast(double x) { return {vdupq_n_f64(x)}; }
  static StageVector1 load(const double* p) { return {vld1q_f64(p)}; }
  void store(double* p) const { vst1q_f64(p, v); }
  static StageVector1 chained(const double* before, const double*) { return load(before); }
  static StageVector1 chained(StageVector1 before, StageVector1) { return before; }
  static StageVector1 coefficient(const double* lanes) { return load(lanes); }
  static StageVector1 fromFrame(const double* frame) { return load(frame); }
  static StageVector1 gather(const double* const* inputs) { return load(inputs[0]); }
  static StageVector1 select(StageVector1 a, StageVector1 b, const bool* keepA) {
    return keepA[0] ? a : b;
  }
};

// vfmaq_f64(c, a, b) is c + a * b with one rounding, lane by lane.
inline StageVector1 fusedMultiplyAdd(StageVector1 a, StageVector1 b, StageVector1 c) {
  return {vfmaq_f64(c.v, a.v, b.v)};
}
inline StageVector1 operator*(StageVector1 a, StageVector1 b) { return {vmulq_f64(a.v, b.v)}; }
inline StageVector1 operator+(StageVector1 a, StageVector1 b) { return {vaddq_f64(a.v, b.v)}; }

#else

// Scalar lanes: armhf (VFPv4 has fused multiply-add but no double-precision
// vectors) and any other target.
struct StageVector1 {
  static constexpr int kStages = 1;
  double left, right;

  static StageVector1 zero() { return {0.0, 0.0}; }
  static StageVector1 broadcast(double x) { return {x, x}; }
  static StageVector1 load(const double* p) { return {p[0], p[1]}; }
  void store(double* p) const {
    p[0] = left;
    p[1] = right;
  }
  static StageVector1 chained(const double* before, const double*) { return load(before); }
  static StageVector1 chained(StageVector1 before, StageVector1) { return before; }
  static StageVector1 fromFrame(const double* frame) { return load(frame); }
  static StageVector1 gather(const double* const* inputs) { return load(inputs[0]); }
  static StageVector1 select(StageVector1 a, StageVector1 b, const bool* keepA) {
    return keepA[0] ? a : b;
  }
  // A coefficient, the same in both lanes: one load, not two.
  static StageVector1 coefficient(const double* lanes) { return broadcast(lanes[0]); }
};

inline StageVector1 fusedMultiplyAdd(StageVector1 a, StageVector1 b, StageVector1 c) {
  return {std::fma(a.left, b.left, c.left), std::fma(a.right, b.right, c.right)};
}
inline StageVector1 operator*(StageVector1 a, StageVector1 b) {
  return {a.left * b.left, a.right * b.right};
}
inline StageVector1 operator+(StageVector1 a, StageVector1 b) {
  return {a.left + b.left, a.right + b.right};
}

#endif

}  // namespace quillet
