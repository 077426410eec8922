// The stage step laid out for registers: the part shared by the kernels of
// each instruction set (stage_kernel_*.cpp), which differ only in the type
// that holds one stage's two channels.
//
// A group of K stages keeps its coefficients and state in registers for a
// whole stretch and runs skewed: in step t, stage j works on frame t - j, on
// the output stage j - 1 gave in step t - 1. The K stages of a step are then
// independent of each other, so the processor overlaps their dependency
// chains instead of waiting for each stage before it starts the next. Each
// frame still goes through each stage by exactly the stage's own operations.
//
// Pair (two doubles: channel 0 and 1 of one stage) provides load, store,
// broadcast, multiplyAdd(a, b, c) = a * b + c rounded once, and * and +.
//
// A group may hold taps: the frame entering a stage with a tap is stored to it
// in the step that stage takes it, from the register it is in anyway, instead
// of in a pass of its own over the frames. That also lets groups span
// sections where the registers hold many stages (x86_64, whose processor
// overlaps only what one group offers). Which of a group's stages have taps is
// a constant of its code (kTapped, bit j for stage j), so that a step spends
// nothing on the stages without one. Otherwise groups start at taps and the
// frames are copied to the tap before the group runs.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/biquad.h"
#include "engine/stage_chain.h"

namespace quillet {

template <class Pair, int K, unsigned kTapped, bool kHandOvers>
inline void runStageGroup(const StageChain& chain, int32_t first, double (*frames)[kMaxChannels],
                          int32_t frameCount) {
  static_assert(K <= kHandOverSpacing, "a hand-over must end before the next begins");
  Biquad* const* stages = chain.stages + first;
  double (*const* taps)[kMaxChannels] = chain.taps + first;
  // The feedback coefficients are kept negated: (-a1) * y is exactly
  // -(a1 * y), so multiplyAdd(b1, x, (-a1) * y) is the stage's
  // fma(b1, x, -(a1 * y)) without a separate negation.
  Pair b0[K], b1[K], b2[K], minusA1[K], minusA2[K], s1[K], s2[K], y[K];
  auto take = [&](int j, const StageCoefficients& q) __attribute__((always_inline)) {
    b0[j] = Pair::broadcast(q.b0);
    b1[j] = Pair::broadcast(q.b1);
    b2[j] = Pair::broadcast(q.b2);
    minusA1[j] = Pair::broadcast(-q.a1);
    minusA2[j] = Pair::broadcast(-q.a2);
  };
#pragma GCC unroll 8
  for (int j = 0; j < K; ++j) {
    const Biquad& q = *stages[j];
    if constexpr (kHandOvers) {
      take(j, chain.handOvers->sets[0][first + j]);
    } else {
      take(j, {q.b0, q.b1, q.b2, q.a1, q.a2});
    }
    s1[j] = Pair::load(q.s1);
    s2[j] = Pair::load(q.s2);
    y[j] = Pair::broadcast(0.0);
  }
  // Stages from..to have a frame in step t. Stage K - 1 goes first, so that
  // each stage reads the output its predecessor gave in the step before; the
  // group's output is stored after its input was read, so the frames can be
  // overwritten in place.
  auto step = [&](int32_t t, int32_t from, int32_t to) __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int j = K - 1; j >= 0; --j) {
      if (j < from || j > to) continue;
      const Pair x = j == 0 ? Pair::load(frames[t]) : y[j - 1];
      if ((kTapped >> j & 1u) != 0) x.store(taps[j][t - j]);
      const Pair out = multiplyAdd(b0[j], x, s1[j]);
      s1[j] = s2[j] + multiplyAdd(b1[j], x, minusA1[j] * out);
      s2[j] = multiplyAdd(b2[j], x, minusA2[j] * out);
      y[j] = out;
    }
    if (to == K - 1) y[K - 1].store(frames[t - (K - 1)]);
  };
  // Step t where some stages have no frame: stage j starts at step j and ends
  // at step frameCount - 1 + j.
  auto partialStep = [&](int32_t t) __attribute__((always_inline)) {
    step(t, t - frameCount + 1 > 0 ? t - frameCount + 1 : 0, t < K - 1 ? t : K - 1);
  };
  const int32_t steps = frameCount + K - 1;
  int32_t t = 0;
  if constexpr (kHandOvers) {
    // A hand-over at frame f reaches stage j at step f + j: the group runs on
    // through it without leaving its registers.
    for (int32_t k = 0; k < chain.handOvers->count; ++k) {
      const int32_t f = chain.handOvers->frame[k];
      for (; t < K - 1 && t < f; ++t) partialStep(t);
      for (; t + 1 < f; t += 2) {
        step(t, 0, K - 1);
        step(t + 1, 0, K - 1);
      }
      for (; t < f; ++t) step(t, 0, K - 1);
      const StageCoefficients* next = chain.handOvers->sets[k + 1] + first;
      const bool allStagesIn = f >= K - 1 && f + K - 1 < frameCount;
#pragma GCC unroll 8
      for (int j = 0; j < K; ++j) {
        take(j, next[j]);
        if (allStagesIn) {
          step(f + j, 0, K - 1);
        } else {
          partialStep(f + j);
        }
      }
      t = f + K;
    }
  }
  // Filling (stage j starts at step j), then full steps two at a time: each
  // value then goes back to the register it came from every other step, not
  // through a copy every step; then emptying.
  for (; t < K - 1 && t < steps; ++t) partialStep(t);
  for (; t + 1 < frameCount; t += 2) {
    step(t, 0, K - 1);
    step(t + 1, 0, K - 1);
  }
  for (; t < frameCount; ++t) step(t, 0, K - 1);
  for (; t < steps; ++t) partialStep(t);
#pragma GCC unroll 8
  for (int j = 0; j < K; ++j) {
    s1[j].store(stages[j]->s1);
    s2[j].store(stages[j]->s2);
  }
}

// runStageGroup() in the form for a stretch with hand-overs or without: the
// one without keeps every step free of their bookkeeping.
template <class Pair, int K, unsigned kTapped>
inline void runStageGroupForHandOvers(const StageChain& chain, int32_t first,
                                      double (*frames)[kMaxChannels], int32_t frameCount) {
  if (chain.handOverCount() > 0) {
    runStageGroup<Pair, K, kTapped, true>(chain, first, frames, frameCount);
  } else {
    runStageGroup<Pair, K, kTapped, false>(chain, first, frames, frameCount);
  }
}

// runStageGroup() with the layout of the group's taps (bit j: stage j has
// one) turned from a value into the constant kTapped.
template <class Pair, int K, unsigned kTapped = 0>
inline void runStageGroupTapped(unsigned tapped, const StageChain& chain, int32_t first,
                                double (*frames)[kMaxChannels], int32_t frameCount) {
  if constexpr (kTapped + 1 < (1u << K)) {
    if (tapped != kTapped) {
      runStageGroupTapped<Pair, K, kTapped + 1>(tapped, chain, first, frames, frameCount);
      return;
    }
  }
  runStageGroupForHandOvers<Pair, K, kTapped>(chain, first, frames, frameCount);
}

// A group of `size` stages, 1 to K, storing to the taps among them (kTaps) or
// to none.
template <class Pair, int K, bool kTaps>
inline void runStageGroupOfSize(int32_t size, const StageChain& chain, int32_t first,
                                double (*frames)[kMaxChannels], int32_t frameCount) {
  if constexpr (K > 1) {
    if (size < K) {
      runStageGroupOfSize<Pair, K - 1, kTaps>(size, chain, first, frames, frameCount);
      return;
    }
  }
  if constexpr (kTaps) {
    unsigned tapped = 0;
    for (int j = 0; j < K; ++j) tapped |= chain.taps[first + j] != nullptr ? 1u << j : 0u;
    runStageGroupTapped<Pair, K>(tapped, chain, first, frames, frameCount);
  } else {
    runStageGroupForHandOvers<Pair, K, 0>(chain, first, frames, frameCount);
  }
}

// The `count` stages of the chain from `first` on in groups of at most
// kMaxGroup (as many as the registers hold), of sizes as equal as they can
// be: the shortest group sets how much work overlaps.
template <class Pair, int kMaxGroup, bool kTaps>
inline void runStagesInGroups(const StageChain& chain, int32_t first, int32_t count,
                              double (*frames)[kMaxChannels], int32_t frameCount) {
  const int32_t groups = (count + kMaxGroup - 1) / kMaxGroup;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t size = count / groups + (g < count % groups ? 1 : 0);
    runStageGroupOfSize<Pair, kMaxGroup, kTaps>(size, chain, first, frames, frameCount);
    first += size;
  }
}

// A whole chain: groups across taps (kTapsInGroups), or groups between taps
// with each tap's frames copied before the stages after it run.
template <class Pair, int kMaxGroup, bool kTapsInGroups>
inline void runStageChain(const StageChain& chain, double (*frames)[kMaxChannels],
                          int32_t frameCount) {
  if (chain.count < 1 || frameCount < 1) return;
  if constexpr (kTapsInGroups) {
    runStagesInGroups<Pair, kMaxGroup, true>(chain, 0, chain.count, frames, frameCount);
  } else {
    for (int32_t i = 0; i < chain.count;) {
      int32_t end = i + 1;
      while (end < chain.count && chain.taps[end] == nullptr) ++end;
      if (chain.taps[i] != nullptr) {
        std::memcpy(chain.taps[i], frames, sizeof(double) * kMaxChannels * frameCount);
      }
      runStagesInGroups<Pair, kMaxGroup, false>(chain, i, end - i, frames, frameCount);
      i = end;
    }
  }
}

}  // namespace quillet
