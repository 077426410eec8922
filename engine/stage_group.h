// The stage step laid out for registers: the part shared by the kernels of
// each instruction set (stage_kernel_*.cpp), which differ only in their lane
// type, the register that holds both channels of one stage or of several.
//
// A group of K registers keeps its stages' state in registers for a whole
// stretch and runs skewed: in step t, stage i works on frame t - i, on the
// output stage i - 1 gave in step t - 1. The stages of a step are then
// independent of each other, so the processor overlaps their dependency
// chains instead of waiting for each stage before it starts the next. Each
// frame still goes through each stage by exactly the stage step
// (stage_step.h).
//
// Register j holds stage j, and with S stages per register also stages
// K + j, ..., (S - 1) K + j: register j then takes its input from register
// j - 1 as a whole, and only register 0 puts its parts together (the chain's
// next frame, and the outputs of stages K - 1, 2K - 1, ... for stages K, 2K,
// ...). A group of N stages takes K = ceil(N / S) registers; the slots past
// the last stage run as stages that do nothing (coefficients and state zero,
// never stored), in parallel with the others, so that a chain whose length is
// not a multiple of S does not run its last stages on their own, one stage's
// latency for each. Registers of several stages run in tiles of a few frames
// (runTiledStageGroup below); registers of one stage step by step.
//
// A lane type provides the arithmetic of the stage step and kStages, the
// stages per register. One of one stage provides load(p), broadcast(x) and
// store(p) of both channels. One of several stages provides:
//   spread(v)                      stage m's value v[m] in both its channels
//   loadStates(p), storeStates(p)  stage m's two channels at p[m]
//   enter(frame, has, last)        register 0's input: the frame (zeros unless
//                                  `has`) for stage 0, and for stage mK the
//                                  output of stage mK - 1 from `last`
//   storeStage(m, p)               stage m's two channels to p
//   keep(has, next, old)           each stage's `next` where has[m], its `old`
//                                  elsewhere
//   holdInRegisters(a, ..., e)     nothing, but the five values in registers
//   kTileFrames, kSkewedTileFrames, kSkewedFromFrames
//                                  frames a tile, and from which stretch
//                                  length on the tiles are skewed
//
// A group may hold taps: the frame entering a stage with a tap is stored to it
// in the step that stage takes it, from the register it is in anyway, instead
// of in a pass of its own over the frames. That also lets groups span
// sections where the registers hold many stages (x86_64, whose processor
// overlaps only what one group offers). Which of a group's stages have taps is
// a constant of its code (kTapped, bit i for stage i), so that a step spends
// nothing on the stages without one; registers of several stages ask the
// chain as they go (kTapsAtRunTime), as their layouts would be too many to
// compile. Otherwise groups start at taps and the frames are copied to the tap
// before the group runs.
//
// Coefficients handed over inside a stretch reach stage i of a group at step
// f + i. Where a group of one stage per register runs skewed by less than the
// hand-overs' spacing (handOversInGroups), the group takes them without
// leaving its registers; otherwise the chain runs in pieces between
// hand-overs. (A register of several stages takes its coefficients at one
// step, where its stages would need them at steps K apart.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/biquad.h"
#include "engine/stage_chain.h"
#include "engine/stage_step.h"

namespace quillet {

constexpr unsigned kTapsAtRunTime = ~0u;

// Groups of up to kMaxGroup registers of Lanes take hand-overs in their
// registers.
template <class Lanes, int kMaxGroup>
constexpr bool handOversInGroups() {
  return Lanes::kStages == 1 && kMaxGroup <= kHandOverSpacing;
}

// The lane interface of the group, for lane types of one stage or two.
template <class Lanes>
struct GroupLanes {
  static constexpr int kStages = Lanes::kStages;
  static Lanes spread(const double (&v)[kStages]) {
    if constexpr (kStages == 1) return Lanes::broadcast(v[0]); else return Lanes::spread(v);
  }
  static Lanes loadStates(double* const (&p)[kStages]) {
    if constexpr (kStages == 1) return Lanes::load(p[0]); else return Lanes::loadStates(p);
  }
  static void storeStates(Lanes x, double* const (&p)[kStages]) {
    if constexpr (kStages == 1) x.store(p[0]); else x.storeStates(p);
  }
  static void storeStage(Lanes x, int m, double* p) {
    if constexpr (kStages == 1) x.store(p); else x.storeStage(m, p);
  }
};

// The registers a group of N stages takes.
template <class Lanes>
constexpr int registersFor(int n) {
  return (n + Lanes::kStages - 1) / Lanes::kStages;
}

// Where register j of a group of N stages keeps its stages' state, stage
// j + mK's at state1[m] and state2[m]; the slots past the last stage at
// `idle`, read as zeros, written and never read again.
template <class Lanes, int N>
inline __attribute__((always_inline)) void statesOfRegister(Biquad* const* stages, int j, double* idle,
                                                            double* (&state1)[Lanes::kStages],
                                                            double* (&state2)[Lanes::kStages]) {
  constexpr int K = registersFor<Lanes>(N);
  for (int m = 0; m < Lanes::kStages; ++m) {
    const bool past = j + m * K >= N;
    state1[m] = past ? idle : stages[j + m * K]->s1;
    state2[m] = past ? idle : stages[j + m * K]->s2;
  }
}

// Register j's coefficients in a group of N stages: stage i's from
// coefficientsOf(i), zeros in the slots past the last stage.
template <class Lanes, int N, int K, class CoefficientsOf>
inline __attribute__((always_inline)) void takeCoefficients(int j, CoefficientsOf coefficientsOf,
                                                            Lanes (&b0)[K], Lanes (&b1)[K],
                                                            Lanes (&b2)[K], Lanes (&minusA1)[K],
                                                            Lanes (&minusA2)[K]) {
  using L = GroupLanes<Lanes>;
  constexpr int S = Lanes::kStages;
  StageCoefficients q[S];
  for (int m = 0; m < S; ++m) {
    q[m] = j + m * K < N ? coefficientsOf(j + m * K) : StageCoefficients{0.0, 0.0, 0.0, 0.0, 0.0};
  }
  double v[S];
  for (int m = 0; m < S; ++m) v[m] = q[m].b0;
  b0[j] = L::spread(v);
  for (int m = 0; m < S; ++m) v[m] = q[m].b1;
  b1[j] = L::spread(v);
  for (int m = 0; m < S; ++m) v[m] = q[m].b2;
  b2[j] = L::spread(v);
  for (int m = 0; m < S; ++m) v[m] = -q[m].a1;
  minusA1[j] = L::spread(v);
  for (int m = 0; m < S; ++m) v[m] = -q[m].a2;
  minusA2[j] = L::spread(v);
}

// A stage's own coefficients.
inline __attribute__((always_inline)) StageCoefficients coefficientsOf(const Biquad& q) {
  return StageCoefficients{q.b0, q.b1, q.b2, q.a1, q.a2};
}

template <class Lanes, int N, unsigned kTapped, bool kHandOvers>
inline void runStageGroup(const StageChain& chain, int32_t first, Frame* frames, int32_t frameCount) {
  using L = GroupLanes<Lanes>;
  constexpr int S = Lanes::kStages;
  constexpr int K = registersFor<Lanes>(N);
  constexpr int kLast = N - 1;  // the group's last stage
  static_assert(S == 1, "registers of several stages run in tiles (runTiledStageGroup)");
  static_assert(!kHandOvers || K <= kHandOverSpacing, "a hand-over must end before the next begins");
  Biquad* const* stages = chain.stages + first;
  Frame* const* taps = chain.taps + first;
  Lanes b0[K], b1[K], b2[K], minusA1[K], minusA2[K], s1[K], s2[K], y[K];
  // The state of the slots past the last stage: read as zeros, written and
  // never read again.
  double idleState[kMaxChannels] = {0.0, 0.0};
  auto take = [&](int j, auto coefficientsOfStage) __attribute__((always_inline)) {
    takeCoefficients<Lanes, N>(j, coefficientsOfStage, b0, b1, b2, minusA1, minusA2);
  };
  auto ownCoefficients = [&](int i) __attribute__((always_inline)) { return coefficientsOf(*stages[i]); };
  auto setCoefficients = [&](int32_t set) __attribute__((always_inline)) {
    const StageCoefficients* sets = chain.handOvers->sets[set] + first;
    return [sets](int i) __attribute__((always_inline)) { return sets[i]; };
  };
#pragma GCC unroll 16
  for (int j = 0; j < K; ++j) {
    double* state1[S];
    double* state2[S];
    for (int m = 0; m < S; ++m) {
      const bool idle = j + m * K >= N;
      state1[m] = idle ? idleState : stages[j + m * K]->s1;
      state2[m] = idle ? idleState : stages[j + m * K]->s2;
    }
    if constexpr (kHandOvers) {
      take(j, setCoefficients(0));
    } else {
      take(j, ownCoefficients);
    }
    s1[j] = L::loadStates(state1);
    s2[j] = L::loadStates(state2);
    y[j] = Lanes::broadcast(0.0);
  }
  // Stages from..to have a frame in step t (`full`: all of them). Register
  // K - 1 goes first, so that each stage reads the output its predecessor gave
  // in the step before; the group's output is stored after its input was
  // read, so the frames can be overwritten in place.
  auto step = [&](int32_t t, int32_t from, int32_t to, bool full) __attribute__((always_inline)) {
    auto has = [&](int i) { return full || (i >= from && i <= to); };
#pragma GCC unroll 16
    for (int j = K - 1; j >= 0; --j) {
      // A register without a frame is left alone.
      if (!has(j)) continue;
      const Lanes x = j == 0 ? Lanes::load(frames[t]) : y[j - 1];
      if ((kTapped >> j & 1u) != 0) x.store(taps[j][t - j]);
      y[j] = stageStep(b0[j], b1[j], b2[j], minusA1[j], minusA2[j], x, s1[j], s2[j]);
    }
    if (to == kLast) L::storeStage(y[kLast % K], kLast / K, frames[t - kLast]);
  };
  auto fullStep = [&](int32_t t) __attribute__((always_inline)) { step(t, 0, kLast, true); };
  // Step t where some stages have no frame: stage i starts at step i and ends
  // at step frameCount - 1 + i.
  auto partialStep = [&](int32_t t) __attribute__((always_inline)) {
    step(t, t - frameCount + 1 > 0 ? t - frameCount + 1 : 0, t < kLast ? t : kLast, false);
  };
  const int32_t steps = frameCount + kLast;
  int32_t t = 0;
  if constexpr (kHandOvers) {
    // A hand-over at frame f reaches stage j at step f + j: the group runs on
    // through it without leaving its registers.
    for (int32_t k = 0; k < chain.handOvers->count; ++k) {
      const int32_t f = chain.handOvers->frame[k];
      for (; t < kLast && t < f; ++t) partialStep(t);
      for (; t + 1 < f; t += 2) {
        fullStep(t);
        fullStep(t + 1);
      }
      for (; t < f; ++t) fullStep(t);
      const auto next = setCoefficients(k + 1);
      const bool allStagesIn = f >= kLast && f + kLast < frameCount;
#pragma GCC unroll 16
      for (int j = 0; j < K; ++j) {
        take(j, next);
        if (allStagesIn) {
          fullStep(f + j);
        } else {
          partialStep(f + j);
        }
      }
      t = f + K;
    }
  }
  // Filling (stage i starts at step i), then full steps two at a time: each
  // value then goes back to the register it came from every other step, not
  // through a copy every step; then emptying.
  for (; t < kLast && t < steps; ++t) partialStep(t);
  for (; t + 1 < frameCount; t += 2) {
    fullStep(t);
    fullStep(t + 1);
  }
  for (; t < frameCount; ++t) fullStep(t);
  for (; t < steps; ++t) partialStep(t);
#pragma GCC unroll 16
  for (int j = 0; j < K; ++j) {
    double* state1[S];
    double* state2[S];
    for (int m = 0; m < S; ++m) {
      const bool idle = j + m * K >= N;
      state1[m] = idle ? idleState : stages[j + m * K]->s1;
      state2[m] = idle ? idleState : stages[j + m * K]->s2;
    }
    L::storeStates(s1[j], state1);
    L::storeStates(s2[j], state2);
  }
}

// A group of registers of several stages runs in tiles of F frames. Such
// registers hold both channels of as many stages as the processor's vector
// holds, and their coefficients are too many to keep in registers beside the
// state: a group run step by step loads each coefficient at every use, and
// the loads (two a cycle on the x86_64 cores measured) rather than the
// multiplies bound it. In a tile each register loads its coefficients once
// and takes F steps with them, the registers one after the other.
//
// Stage j + mK (the m-th stage of register j) works on frame u - lag in step
// u. Skewed (kSkewed), its lag is j + mG with G = K + F - 1: each register
// takes the output its predecessor gave in the step before, in this tile or
// the one before, so that the chains of a tile's registers overlap; register
// 0's m-th stage takes that of register K - 1 F steps before, in the tile
// before. Unskewed, the lag is mF: each register takes its predecessor's
// output of the same step, and the group fills and empties in a tile or two
// where the skewed one takes as many steps as it has stages, which decides
// for short stretches (a gain glide's pieces, small blocks).
template <class Lanes, int N, unsigned kTapped, bool kSkewed, int F>
inline void runTiledStageGroup(const StageChain& chain, int32_t first, Frame* frames,
                               int32_t frameCount) {
  using L = GroupLanes<Lanes>;
  constexpr int S = Lanes::kStages;
  constexpr int K = registersFor<Lanes>(N);
  constexpr int G = kSkewed ? K + F - 1 : F;
  constexpr int kLast = N - 1;              // the group's last stage
  constexpr int kLastRegister = kLast % K;  // the register that holds it
  constexpr int kLastSlot = kLast / K;      // and its place there
  constexpr int kLastLag = (kSkewed ? kLastRegister : 0) + kLastSlot * G;  // its frame is u - kLastLag
  static_assert(S > 1 && (kTapped == 0 || kTapped == kTapsAtRunTime),
                "tiles are for registers of several stages, whose taps are asked at run time");
  Biquad* const* stages = chain.stages + first;
  Frame* const* taps = chain.taps + first;
  Lanes b0[K], b1[K], b2[K], minusA1[K], minusA2[K], s1[K], s2[K];
  // Each register's output in the last step of the tile before (skewed only).
  Lanes lastOut[K];
  // The stages with taps, bit jS + m for stage j + mK: one word, so that a
  // tile tests its bits against constants without loading them.
  static_assert(K * S <= 64, "a group's stages fit the word of their taps");
  uint64_t tapBits = 0;
  if constexpr (kTapped == kTapsAtRunTime) {
    for (int i = 0; i < N; ++i) tapBits |= taps[i] != nullptr ? uint64_t{1} << ((i % K) * S + i / K) : 0;
  }
  double idleState[kMaxChannels] = {0.0, 0.0};
  auto statesOf = [&](int j, double* (&state1)[S], double* (&state2)[S]) __attribute__((always_inline)) {
    statesOfRegister<Lanes, N>(stages, j, idleState, state1, state2);
  };
#pragma GCC unroll 16
  for (int j = 0; j < K; ++j) {
    takeCoefficients<Lanes, N>(j, [&](int i) __attribute__((always_inline)) { return coefficientsOf(*stages[i]); },
                               b0, b1, b2, minusA1, minusA2);
    double* state1[S];
    double* state2[S];
    statesOf(j, state1, state2);
    s1[j] = L::loadStates(state1);
    s2[j] = L::loadStates(state2);
    lastOut[j] = Lanes::broadcast(0.0);
  }
  // Register K - 1's outputs in the tile before, for register 0's later stages.
  Lanes lastTile[F];
  for (int d = 0; d < F; ++d) lastTile[d] = Lanes::broadcast(0.0);
  // Stage j + mK takes frame u - lagOf(j, m) in step u, its first in step
  // lagOf(j, m) and its last frameCount - 1 steps later. Outside those steps
  // it runs on whatever reaches it, as the registers have no lanes to spare
  // for it: it takes its stored state back just before its first frame, and
  // stores its state right after its last, so that nothing it did outside
  // counts.
  auto lagOf = [](int j, int m) { return (kSkewed ? j : 0) + m * G; };
  // The tile of steps u0 ... u0 + F - 1. `full`: every stage up to the last
  // is inside its frames in each of them, none takes its first or last.
  auto tile = [&](ptrdiff_t u0, bool full) __attribute__((always_inline)) {
    auto has = [&](int j, int m, int d) {
      const ptrdiff_t frame = u0 + d - lagOf(j, m);
      return full || (frame >= 0 && frame < frameCount);
    };
    Lanes out[F];
    Lanes before = Lanes::broadcast(0.0);  // the previous register's lastOut, before this tile
    // Read the taps' word anew in each tile, from a register: otherwise the
    // compiler keeps a flag per stage on the stack and loads each to test it.
    asm("" : "+r"(tapBits));
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j) {
      Lanes x[F];
      for (int d = 0; d < F; ++d) {
        if (j == 0) {
          x[d] = Lanes::enter(frames[u0 + d], has(0, 0, d), lastTile[d]);
        } else {
          x[d] = !kSkewed ? out[d] : d == 0 ? before : out[d - 1];
        }
      }
      if constexpr (kTapped == kTapsAtRunTime) {
        for (int m = 0; m < S; ++m) {
          if ((tapBits & (uint64_t{1} << (j * S + m))) == 0) continue;
          Frame* tap = taps[j + m * K];
          for (int d = 0; d < F; ++d) {
            if (has(j, m, d)) L::storeStage(x[d], m, tap[u0 + d - lagOf(j, m)]);
          }
        }
      }
      // The coefficients taken into registers once for the tile's steps: the
      // empty statement stops the compiler from folding a load into each use.
      Lanes q0 = b0[j], q1 = b1[j], q2 = b2[j], qA1 = minusA1[j], qA2 = minusA2[j];
      Lanes::holdInRegisters(q0, q1, q2, qA1, qA2);
      Lanes r1 = s1[j];
      Lanes r2 = s2[j];
#pragma GCC unroll 8
      for (int d = 0; d < F; ++d) {
        if (!full) {
          for (int m = 0; m < S; ++m) {
            if (j + m * K >= N || u0 + d != lagOf(j, m)) continue;
            bool only[S] = {};
            only[m] = true;
            double* state1[S];
            double* state2[S];
            statesOf(j, state1, state2);
            r1 = Lanes::keep(only, L::loadStates(state1), r1);
            r2 = Lanes::keep(only, L::loadStates(state2), r2);
          }
        }
        out[d] = stageStep(q0, q1, q2, qA1, qA2, x[d], r1, r2);
        if (!full) {
          for (int m = 0; m < S; ++m) {
            const int i = j + m * K;
            if (i >= N || u0 + d != lagOf(j, m) + frameCount - 1) continue;
            L::storeStage(r1, m, stages[i]->s1);
            L::storeStage(r2, m, stages[i]->s2);
          }
        }
      }
      s1[j] = r1;
      s2[j] = r2;
      if constexpr (kSkewed) {
        before = lastOut[j];
        lastOut[j] = out[F - 1];
      }
      if (j == kLastRegister) {
        // The group's output, in frames this tile has read already.
        for (int d = 0; d < F; ++d) {
          if (has(kLastRegister, kLastSlot, d)) {
            L::storeStage(out[d], kLastSlot, frames[u0 + d - kLastLag]);
          }
        }
      }
    }
    for (int d = 0; d < F; ++d) lastTile[d] = out[d];
  };
  // Filling (tiles in which a stage takes its first frame), full tiles, then
  // emptying (tiles in which one takes its last). Every stage stores its
  // state in the step of its last frame.
  const ptrdiff_t steps = frameCount + kLastLag;
  ptrdiff_t u = 0;
  for (; u <= kLastLag && u < steps; u += F) tile(u, false);
  for (; u + F < frameCount; u += F) tile(u, true);
  for (; u < steps; u += F) tile(u, false);
}

// runTiledStageGroup() in the layout for the stretch's length: skewed tiles
// where the stretch is long enough to repay their filling.
template <class Lanes, int N, unsigned kTapped>
inline void runTiledStageGroupOfLength(const StageChain& chain, int32_t first, Frame* frames,
                                       int32_t frameCount) {
  if (frameCount >= Lanes::kSkewedFromFrames) {
    runTiledStageGroup<Lanes, N, kTapped, true, Lanes::kSkewedTileFrames>(chain, first, frames,
                                                                         frameCount);
  } else {
    runTiledStageGroup<Lanes, N, kTapped, false, Lanes::kTileFrames>(chain, first, frames,
                                                                    frameCount);
  }
}

// A group: registers of several stages in tiles (they never take hand-overs,
// the chain runs in pieces between them); registers of one stage step by step
// in the form for a stretch with hand-overs or without, the one without
// keeping every step free of their bookkeeping.
template <class Lanes, int N, unsigned kTapped, bool kHandOversInGroups>
inline void runStageGroupForHandOvers(const StageChain& chain, int32_t first, Frame* frames,
                                      int32_t frameCount) {
  if constexpr (Lanes::kStages > 1) {
    runTiledStageGroupOfLength<Lanes, N, kTapped>(chain, first, frames, frameCount);
  } else {
    if constexpr (kHandOversInGroups) {
      if (chain.handOverCount() > 0) {
        runStageGroup<Lanes, N, kTapped, true>(chain, first, frames, frameCount);
        return;
      }
    }
    runStageGroup<Lanes, N, kTapped, false>(chain, first, frames, frameCount);
  }
}

// runStageGroup() with the layout of the group's taps (bit i: stage i has
// one) turned from a value into the constant kTapped.
template <class Lanes, int N, bool kHandOversInGroups, unsigned kTapped = 0>
inline void runStageGroupTapped(unsigned tapped, const StageChain& chain, int32_t first,
                                Frame* frames, int32_t frameCount) {
  if constexpr (kTapped + 1 < (1u << N)) {
    if (tapped != kTapped) {
      runStageGroupTapped<Lanes, N, kHandOversInGroups, kTapped + 1>(tapped, chain, first, frames,
                                                                     frameCount);
      return;
    }
  }
  runStageGroupForHandOvers<Lanes, N, kTapped, kHandOversInGroups>(chain, first, frames, frameCount);
}

// A group of `count` stages, 1 to N, storing to the taps among its stages
// (kTaps) or to none.
template <class Lanes, int N, bool kTaps, bool kHandOversInGroups>
inline void runStageGroupOfCount(int32_t count, const StageChain& chain, int32_t first,
                                 Frame* frames, int32_t frameCount) {
  if constexpr (N > 1) {
    if (count < N) {
      runStageGroupOfCount<Lanes, N - 1, kTaps, kHandOversInGroups>(count, chain, first, frames,
                                                                    frameCount);
      return;
    }
  }
  if constexpr (kTaps && Lanes::kStages > 1) {
    runStageGroupForHandOvers<Lanes, N, kTapsAtRunTime, kHandOversInGroups>(chain, first, frames,
                                                                            frameCount);
  } else if constexpr (kTaps) {
    unsigned tapped = 0;
    for (int i = 0; i < N; ++i) tapped |= chain.taps[first + i] != nullptr ? 1u << i : 0u;
    runStageGroupTapped<Lanes, N, kHandOversInGroups>(tapped, chain, first, frames, frameCount);
  } else {
    runStageGroupForHandOvers<Lanes, N, 0, kHandOversInGroups>(chain, first, frames, frameCount);
  }
}

// The `count` stages of the chain from `first` on in groups of at most
// kMaxGroup registers (as many as the registers hold), as few groups as
// that allows, of sizes as equal as they can be: the shortest group sets how
// much work overlaps.
template <class Lanes, int kMaxGroup, bool kTaps>
inline void runStagesInGroups(const StageChain& chain, int32_t first, int32_t count, Frame* frames,
                              int32_t frameCount) {
  constexpr bool kHandOversInGroups = handOversInGroups<Lanes, kMaxGroup>();
  constexpr int kMaxGroupStages = Lanes::kStages * kMaxGroup;
  const int32_t groups = (count + kMaxGroupStages - 1) / kMaxGroupStages;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t size = count / groups + (g < count % groups ? 1 : 0);
    runStageGroupOfCount<Lanes, kMaxGroupStages, kTaps, kHandOversInGroups>(size, chain, first, frames,
                                                                       frameCount);
    first += size;
  }
}

// A whole chain whose groups take hand-overs in their registers (or meet
// none): groups across taps (kTapsInGroups), or groups between taps with each
// tap's frames copied before the stages after it run.
template <class Lanes, int kMaxGroup, bool kTapsInGroups>
inline void runChainInGroups(const StageChain& chain, Frame* frames, int32_t frameCount) {
  if constexpr (kTapsInGroups) {
    runStagesInGroups<Lanes, kMaxGroup, true>(chain, 0, chain.count, frames, frameCount);
  } else {
    for (int32_t i = 0; i < chain.count;) {
      int32_t end = i + 1;
      while (end < chain.count && chain.taps[end] == nullptr) ++end;
      if (chain.taps[i] != nullptr) std::memcpy(chain.taps[i], frames, sizeof(Frame) * frameCount);
      runStagesInGroups<Lanes, kMaxGroup, false>(chain, i, end - i, frames, frameCount);
      i = end;
    }
  }
}

// A whole chain. Groups whose stages run skewed by more frames than lie
// between two hand-overs take them by pieces instead: the stretch runs in
// pieces between hand-overs, the stages given each piece's coefficients (the
// last set their own).
template <class Lanes, int kMaxGroup, bool kTapsInGroups>
inline void runStageChain(const StageChain& chain, Frame* frames, int32_t frameCount) {
  if (chain.count < 1 || frameCount < 1) return;
  const int32_t handOvers = chain.handOverCount();
  if (handOversInGroups<Lanes, kMaxGroup>() || handOvers == 0) {
    runChainInGroups<Lanes, kMaxGroup, kTapsInGroups>(chain, frames, frameCount);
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
    runChainInGroups<Lanes, kMaxGroup, kTapsInGroups>(piece, frames + from, to - from);
  }
}

}  // namespace quillet
