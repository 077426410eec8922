// The stage step laid out for registers: the part shared by the kernels of
// each instruction set (stage_kernel_*.cpp), which differ only in their lane
// type, the register that holds both channels of one stage or of two.
//
// A group of K registers keeps its stages' coefficients and state in
// registers for a whole stretch and runs skewed: in step t, stage i works on
// frame t - i, on the output stage i - 1 gave in step t - 1. The stages of a
// step are then independent of each other, so the processor overlaps their
// dependency chains instead of waiting for each stage before it starts the
// next. Each frame still goes through each stage by exactly the stage step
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
// latency for each.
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
//
// A group may hold taps: the frame entering a stage with a tap is stored to it
// in the step that stage takes it, from the register it is in anyway, instead
// of in a pass of its own over the frames. That also lets groups span
// sections where the registers hold many stages (x86_64, whose processor
// overlaps only what one group offers). Which of a group's stages have taps is
// a constant of its code (kTapped, bit i for stage i), so that a step spends
// nothing on the stages without one; registers of two stages ask the chain as
// they go (kTapsAtRunTime), as their layouts would be too many to compile.
// Otherwise groups start at taps and the frames are copied to the tap before
// the group runs.
//
// Coefficients handed over inside a stretch reach stage i of a group at step
// f + i. Where a group of one stage per register runs skewed by less than the
// hand-overs' spacing (handOversInGroups), the group takes them without
// leaving its registers; otherwise the chain runs in pieces between
// hand-overs. (A register of several stages takes its coefficients at one
// step, where its stages would need them at steps K apart.)
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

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

// call(std::integral_constant<int, m>{}) for each bit m set in kMask.
template <unsigned kMask, int m = 0, class Call>
inline __attribute__((always_inline)) void callForBitsOf(Call& call) {
  if constexpr (m < 4) {
    if constexpr ((kMask >> m & 1u) != 0) call(std::integral_constant<int, m>{});
    callForBitsOf<kMask, m + 1>(call);
  }
}

// The same for the bits of `mask` (below 16): one multi-way branch, to calls
// made for the bits, in place of a test per bit.
template <class Call>
inline __attribute__((always_inline)) void forEachBitOf(unsigned mask, Call call) {
  switch (mask) {
    case 0: break;
    case 1: callForBitsOf<1>(call); break;
    case 2: callForBitsOf<2>(call); break;
    case 3: callForBitsOf<3>(call); break;
    case 4: callForBitsOf<4>(call); break;
    case 5: callForBitsOf<5>(call); break;
    case 6: callForBitsOf<6>(call); break;
    case 7: callForBitsOf<7>(call); break;
    case 8: callForBitsOf<8>(call); break;
    case 9: callForBitsOf<9>(call); break;
    case 10: callForBitsOf<10>(call); break;
    case 11: callForBitsOf<11>(call); break;
    case 12: callForBitsOf<12>(call); break;
    case 13: callForBitsOf<13>(call); break;
    case 14: callForBitsOf<14>(call); break;
    case 15: callForBitsOf<15>(call); break;
    default: break;
  }
}

template <class Lanes, int N, unsigned kTapped, bool kHandOvers>
inline void runStageGroup(const StageChain& chain, int32_t first, Frame* frames, int32_t frameCount) {
  using L = GroupLanes<Lanes>;
  constexpr int S = Lanes::kStages;
  constexpr int K = registersFor<Lanes>(N);
  constexpr int kLast = N - 1;  // the group's last stage
  static_assert(!kHandOvers || (S == 1 && K <= kHandOverSpacing),
                "a hand-over must end before the next begins");
  Biquad* const* stages = chain.stages + first;
  Frame* const* taps = chain.taps + first;
  Lanes b0[K], b1[K], b2[K], minusA1[K], minusA2[K], s1[K], s2[K], y[K];
  // Taps asked at run time, per register: bit m for its stage j + mK. With
  // four stages to a register a full step takes one multi-way branch on its
  // bits, to stores written for them, instead of loading and testing the tap
  // of each of its stages; with two, the two tests cost less than the branch.
  unsigned registerTaps[K] = {};
  if constexpr (kTapped == kTapsAtRunTime) {
    for (int i = 0; i < N; ++i) registerTaps[i % K] |= taps[i] != nullptr ? 1u << (i / K) : 0u;
  }
  // The state of the slots past the last stage: read as zeros, written and
  // never read again.
  double idleState[kMaxChannels] = {0.0, 0.0};
  // Register j's coefficients: stage i's from coefficientsOf(i), zeros in the
  // slots past the last stage.
  auto take = [&](int j, auto coefficientsOf) __attribute__((always_inline)) {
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
  };
  auto ownCoefficients = [&](int i) __attribute__((always_inline)) {
    const Biquad& q = *stages[i];
    return StageCoefficients{q.b0, q.b1, q.b2, q.a1, q.a2};
  };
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
    const Lanes last = y[K - 1];  // overwritten before register 0 reads it
#pragma GCC unroll 16
    for (int j = K - 1; j >= 0; --j) {
      if constexpr (S == 1) {
        // One stage per register: a register without a frame is left alone.
        if (j < from || j > to) continue;
        const Lanes x = j == 0 ? Lanes::load(frames[t]) : y[j - 1];
        if ((kTapped >> j & 1u) != 0) x.store(taps[j][t - j]);
        y[j] = stageStep(b0[j], b1[j], b2[j], minusA1[j], minusA2[j], x, s1[j], s2[j]);
      } else {
        bool stageHas[S];
        for (int m = 0; m < S; ++m) stageHas[m] = has(j + m * K);
        const Lanes x = j == 0 ? Lanes::enter(frames[t], stageHas[0], last) : y[j - 1];
        if (kTapped == kTapsAtRunTime && S > 2 && full) {
          forEachBitOf(registerTaps[j], [&](auto bit) __attribute__((always_inline)) {
            constexpr int m = decltype(bit)::value;
            const int i = j + m * K;
            x.storeStage(m, taps[i][t - i]);
          });
        } else {
          for (int m = 0; m < S; ++m) {
            const int i = j + m * K;
            if (i >= N) continue;
            const bool tapped = kTapped == kTapsAtRunTime ? (registerTaps[j] >> m & 1u) != 0
                                                          : (kTapped >> i & 1u) != 0;
            if (tapped && stageHas[m]) x.storeStage(m, taps[i][t - i]);
          }
        }
        if (full) {
          y[j] = stageStep(b0[j], b1[j], b2[j], minusA1[j], minusA2[j], x, s1[j], s2[j]);
        } else {
          // Stages without a frame in this step keep their state.
          Lanes nextS1 = s1[j];
          Lanes nextS2 = s2[j];
          y[j] = stageStep(b0[j], b1[j], b2[j], minusA1[j], minusA2[j], x, nextS1, nextS2);
          s1[j] = Lanes::keep(stageHas, nextS1, s1[j]);
          s2[j] = Lanes::keep(stageHas, nextS2, s2[j]);
        }
      }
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

// runStageGroup() in the form for a stretch with hand-overs or without: the
// one without keeps every step free of their bookkeeping. Groups that do not
// take hand-overs never see them (the chain runs in pieces).
template <class Lanes, int N, unsigned kTapped, bool kHandOversInGroups>
inline void runStageGroupForHandOvers(const StageChain& chain, int32_t first, Frame* frames,
                                      int32_t frameCount) {
  if constexpr (kHandOversInGroups) {
    if (chain.handOverCount() > 0) {
      runStageGroup<Lanes, N, kTapped, true>(chain, first, frames, frameCount);
      return;
    }
  }
  runStageGroup<Lanes, N, kTapped, false>(chain, first, frames, frameCount);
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
