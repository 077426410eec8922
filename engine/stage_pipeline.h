// Runs a stretch of stereo frames through a chain of filter stages as a
// pipeline: at step t, a stage at depth d works on frame t - d. The stages of
// one step are then independent of each other, so the processor overlaps them
// instead of waiting for each stage's result before it starts the next, and a
// vector of two stages (StageVector2) fills all its lanes.
//
// Every stage still does, per frame and channel, exactly the operations of
// BiquadCascade::process in the same order on the same values; only the order
// in which independent work is issued changes, so the output bits do not.
//
// The chain is described per stretch: the sections are added in processing
// order, run() streams the frames, and
// finish() writes the filter state back into the stages it came from. A section
// that is crossfading contributes both of its instances side by side, and the
// mix of their outputs feeds the next section.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/biquad.h"
#include "engine/biquad_cascade.h"
#include "engine/filter_section.h"
#include "engine/section_tables.h"
#include "engine/stage_vector.h"

namespace quillet {

#if defined(QUILLET_STAGE_VECTOR_AVX2)
using PipelineVector = StageVector2;
#else
using PipelineVector = StageVector1;
#endif

template <class V, int kMaxChainStages>
class StagePipeline {
 public:
  static constexpr int kStagesPerUnit = V::kStages;
  static constexpr int kMaxUnits = (kMaxChainStages + kStagesPerUnit - 1) / kStagesPerUnit;

  // Starts a new chain; its input comes from the source passed to run().
  void begin() {
    stageCount_ = 0;
    tapCount_ = 0;
    mixCount_ = 0;
    chained_ = true;
    chainOutput_ = chainInput();
    lastStageOutput_ = chainInput();
    chainDepth_ = 0;
  }

  // Appends a section: its input goes into its history ring (from historyWrite
  // on, one frame per frame of the stretch), then its instance runs, or both
  // instances and their crossfade when it is fading. Returns false, leaving
  // the chain unusable, for a section that cannot be run this way (no stages,
  // or two instances of different lengths).
  bool addSection(FilterSection& section) {
    const int32_t stages = section.active.stageCount;
    if (stages < 1 || stages > kMaxStages) return false;
    if (section.fading && section.previous.stageCount != stages) return false;
    if (stageCount_ + (section.fading ? 2 : 1) * stages > kMaxChainStages) return false;

    Tap& tap = taps_[tapCount_++];
    tap.source = chainOutput_;
    tap.history = section.history;
    tap.offset = section.historyWrite - chainDepth_;
    tap.depth = chainDepth_;

    if (!section.fading) {
      addCascade(section.active);
      return true;
    }
    // Both instances take the same input; their stages are interleaved so that
    // stage j of both has the same depth.
    const double* fadingOut = chainOutput_;
    const double* fadingIn = chainOutput_;
    for (int32_t j = 0; j < stages; ++j) {
      fadingOut = addStage(&section.previous.stage[j], fadingOut, chainDepth_ + j);
      fadingIn = addStage(&section.active.stage[j], fadingIn, chainDepth_ + j);
    }
    chainDepth_ += stages;
    Mix& mix = mixes_[mixCount_];
    mix.fadingOut = fadingOut;
    mix.fadingIn = fadingIn;
    mix.offset = section.fadeCounter - chainDepth_;
    mix.length = static_cast<double>(section.fadeLength);
    mix.depth = chainDepth_;
    chainOutput_ = mixSlots_[mixCount_];
    ++mixCount_;
    return true;
  }

  // What a control tick inside a stretch did: `stop` when it would have done
  // more than reload coefficients (it has then done nothing, and the stretch
  // ends before its frame); otherwise the sections (by the order in which they
  // were added) whose coefficients changed, and the frame of the next tick.
  struct TickResult {
    bool stop;
    uint32_t changedSections;
    int32_t nextTick;
  };

  // Streams up to `frames` frames: source(t) returns input frame t (two
  // doubles), sink(t, const double wet[2]) takes output frame t, both in frame
  // order. Control ticks fall at frames ticks.first() and then as
  // ticks.at(t) says; ticks.at(t) runs those of frame t. New coefficients take
  // effect at each stage when frame t reaches it. Returns the frames run: fewer
  // than asked when a tick stopped the stretch.
  template <class Source, class Sink, class Ticks>
  int32_t run(int32_t frames, Source&& source, Sink&& sink, Ticks&& ticks) {
    if (frames < 1) return 0;
    loadUnits();
    if (chained_) return runSteps<true>(frames, source, sink, ticks);
    return runSteps<false>(frames, source, sink, ticks);
  }

  // Writes the filter state back into the stages.
  void finish() {
    for (int32_t u = 1; u <= unitCount(); ++u) {
      Unit& unit = units_[u];
      for (int32_t h = 0; h < kStagesPerUnit; ++h) {
        Biquad* stage = unit.stage[h];
        if (stage == nullptr) continue;
        stage->s1[0] = unit.s1[2 * h];
        stage->s1[1] = unit.s1[2 * h + 1];
        stage->s2[0] = unit.s2[2 * h];
        stage->s2[1] = unit.s2[2 * h + 1];
      }
    }
  }

 private:
  // Appends the stages of a cascade, fed by the chain so far.
  void addCascade(BiquadCascade& cascade) {
    for (int32_t j = 0; j < cascade.stageCount; ++j) {
      chainOutput_ = addStage(&cascade.stage[j], chainOutput_, chainDepth_ + j);
    }
    chainDepth_ += cascade.stageCount;
  }

  // One set of coefficients for kStagesPerUnit stages, two lanes each. The
  // feedback coefficients are kept negated: (-a1) * y is exactly -(a1 * y),
  // so fma(b1, x, (-a1) * y) is the stage's fma(b1, x, -(a1 * y)) without a
  // separate negation (which NEON would need).
  struct alignas(32) Coefficients {
    double b0[2 * kStagesPerUnit];
    double b1[2 * kStagesPerUnit];
    double b2[2 * kStagesPerUnit];
    double minusA1[2 * kStagesPerUnit];
    double minusA2[2 * kStagesPerUnit];
  };

  // kStagesPerUnit stages side by side, two channel lanes each.
  struct alignas(32) Unit {
    // For a step on its own or the first of two steps run together; and for
    // the second of two steps: they differ while a tick's new coefficients
    // reach this unit between the two.
    Coefficients first;
    Coefficients second;
    double s1[2 * kStagesPerUnit];
    double s2[2 * kStagesPerUnit];
    double y[2 * kStagesPerUnit];  // outputs of the last step
    // With two steps run together: the outputs of the first of them, for the
    // taps and the output of the second. (The chain input's unit holds the
    // second step's input frame here.) Must follow y.
    double yBetween[2 * kStagesPerUnit];
    const double* input[kStagesPerUnit];
    Biquad* stage[kStagesPerUnit];  // null: lanes no stage uses
    int32_t depth[kStagesPerUnit];
  };

  // A section's input, copied into its history ring at index offset + t in
  // step t, for frame t - depth.
  struct Tap {
    const double* source;
    double (*history)[kMaxChannels];
    int32_t offset;
    int32_t depth;
  };

  // The crossfade of a section's two instances: in step t (frame t - depth)
  // the new one has the weight (offset + t) / length.
  struct Mix {
    const double* fadingOut;
    const double* fadingIn;
    int32_t offset;
    double length;
    int32_t depth;
  };

  int32_t unitCount() const { return (stageCount_ + kStagesPerUnit - 1) / kStagesPerUnit; }

  // Depth given to lanes without a stage: far enough below every step that
  // they never count as having a frame.
  static constexpr int32_t kNoStage = -(1 << 30);

  // units_[0] holds no stage: every lane pair of its outputs carries the input
  // frame, so that unit 1 reads the chain input as it reads any unit before it.
  double* chainInput() { return units_[0].y + 2 * (kStagesPerUnit - 1); }

  // Appends one stage reading `input` (two doubles) at `depth`; returns where
  // its output will be.
  const double* addStage(Biquad* stage, const double* input, int32_t depth) {
    const int32_t u = 1 + stageCount_ / kStagesPerUnit;
    const int32_t h = stageCount_ % kStagesPerUnit;
    ++stageCount_;
    chained_ = chained_ && input == lastStageOutput_;
    Unit& unit = units_[u];
    unit.input[h] = input;
    unit.stage[h] = stage;
    unit.depth[h] = depth;
    stageSection_[stageCount_ - 1] = static_cast<uint8_t>(tapCount_ - 1);  // one tap per section
    lastStageOutput_ = unit.y + 2 * h;
    return lastStageOutput_;
  }

  // Coefficients and state into the units. Lanes without a stage pass their
  // input through; nothing reads their results.
  void loadUnits() {
    const int32_t units = unitCount();
    for (int32_t h = stageCount_ % kStagesPerUnit; h != 0 && h < kStagesPerUnit; ++h) {
      Unit& unit = units_[units];
      unit.input[h] = chainInput();
      unit.stage[h] = nullptr;
      unit.depth[h] = kNoStage;
    }
    unitsLoaded_ = units;
    for (double& x : units_[0].y) x = 0.0;
    const Biquad passThrough;
    for (int32_t u = 1; u <= units; ++u) {
      Unit& unit = units_[u];
      firstDepth_[u] = unit.depth[0];
      lastDepth_[u] = unit.depth[0];
      for (int32_t h = 1; h < kStagesPerUnit; ++h) {
        if (unit.stage[h] != nullptr && unit.depth[h] > lastDepth_[u]) lastDepth_[u] = unit.depth[h];
      }
      for (int32_t h = 0; h < kStagesPerUnit; ++h) {
        const Biquad& q = unit.stage[h] != nullptr ? *unit.stage[h] : passThrough;
        for (int32_t c = 0; c < 2; ++c) {
          const int32_t lane = 2 * h + c;
          for (Coefficients* k : {&unit.first, &unit.second}) {
            k->b0[lane] = q.b0;
            k->b1[lane] = q.b1;
            k->b2[lane] = q.b2;
            k->minusA1[lane] = -q.a1;
            k->minusA2[lane] = -q.a2;
          }
          unit.s1[lane] = q.s1[c];
          unit.s2[lane] = q.s2[c];
          unit.y[lane] = 0.0;
        }
      }
    }
    for (int32_t m = 0; m < mixCount_; ++m) mixSlots_[m][0] = mixSlots_[m][1] = 0.0;
  }

  // One stage step on every lane of unit u. kChained: each stage's input is
  // the output of the stage before it in the unit order.
  template <bool kChained>
  V stageInput(int32_t u) const {
    if (kChained) return V::chained(units_[u - 1].y, units_[u].y);
    return V::gather(units_[u].input);
  }

  template <bool kChained>
  void stepUnit(int32_t u) {
    Unit& unit = units_[u];
    V y, nextS1, nextS2;
    stageStep(unit.first, stageInput<kChained>(u), V::load(unit.s1), V::load(unit.s2), y, nextS1,
              nextS2);
    y.store(unit.y);
    nextS1.store(unit.s1);
    nextS2.store(unit.s2);
  }

  // As stepUnit, for a unit of which only the stages marked `active` have a
  // frame in this step: the others keep their state.
  template <bool kChained>
  void stepUnitPartly(int32_t u, const bool* active) {
    Unit& unit = units_[u];
    const V s1 = V::load(unit.s1);
    const V s2 = V::load(unit.s2);
    V y, nextS1, nextS2;
    stageStep(unit.first, stageInput<kChained>(u), s1, s2, y, nextS1, nextS2);
    y.store(unit.y);
    V::select(nextS1, s1, active).store(unit.s1);
    V::select(nextS2, s2, active).store(unit.s2);
  }

  template <bool kChained, class Source, class Sink, class Ticks>
  int32_t runSteps(int32_t frames, Source& source, Sink& sink, Ticks& ticks) {
    pendingCount_ = 0;
    indexStagesByDepth();
    int32_t nextTick = ticks.first();
    // From step chainDepth_ to frames - 1 every stage, tap, mix and the output
    // have a frame; the steps before and after fill and empty the pipeline.
    int32_t t = 0;
    // Takes the ticks of frame u; false when one of them ends the stretch there.
    auto tick = [&](int32_t u) {
      const TickResult result = pendingCount_ < kMaxPendingTicks ? ticks.at(u)
                                                                  : TickResult{true, 0, 0};
      if (result.stop) {
        frames = u;
        return false;
      }
      if (result.changedSections != 0) schedule(u, result.changedSections);
      nextTick = result.nextTick;
      return true;
    };
    while (t < frames + chainDepth_) {
      if (t == nextTick && t < frames && !tick(t)) continue;
      const bool full = t >= chainDepth_ && t < frames;
      if (kChained && full && pendingCount_ == 0 && nextTick > t + 1 && t + 1 < frames) {
        // Full steps two at a time, up to the next tick.
        const int32_t stop = nextTick < frames ? nextTick : frames;
        for (; t + 1 < stop; t += 2) stepPairChained<false>(t, source, sink);
        continue;
      }
      if (kChained && full && t + 1 < frames && (nextTick != t + 1 || tick(t + 1)) &&
          t + 1 < frames) {
        // Two full steps together; coefficients that arrive at the second
        // step go to the second set first.
        if (pendingCount_ > 0) {
          applyPending(t, kBothSets);
          applyPending(t + 1, kSecondSet);
        }
        if (pendingCount_ > 0) {
          stepPairChained<true>(t, source, sink);
        } else {
          stepPairChained<false>(t, source, sink);
        }
        if (pendingCount_ > 0) {
          applyPending(t + 1, kFirstSet);
          retirePending(t + 1);
        }
        t += 2;
        continue;
      }
      if (pendingCount_ > 0) {
        applyPending(t, kBothSets);
        retirePending(t);
      }
      if (full) {
        step<kChained, false>(t, frames, source, sink);
      } else {
        step<kChained, true>(t, frames, source, sink);
      }
      ++t;
    }
    return frames;
  }

  // Control ticks whose new coefficients are still on their way down the
  // pipeline: tick at frame `frame`, the sections whose coefficients changed,
  // and the new coefficients of every stage of those sections (b0, b1, b2,
  // -a1, -a2).
  struct PendingTick {
    int32_t frame;
    uint32_t sections;
    double coefficients[kMaxChainStages][5];
  };
  static constexpr int32_t kMaxPendingTicks = 4;

  void indexStagesByDepth() {
    for (int32_t d = 0; d < chainDepth_; ++d) stagesAtDepthCount_[d] = 0;
    for (int32_t i = 0; i < stageCount_; ++i) {
      const Unit& unit = units_[1 + i / kStagesPerUnit];
      const int32_t d = unit.depth[i % kStagesPerUnit];
      stagesAtDepth_[d][stagesAtDepthCount_[d]++] = static_cast<uint8_t>(i);
    }
  }

  void schedule(int32_t frame, uint32_t sections) {
    PendingTick& tick = pending_[(pendingFirst_ + pendingCount_) % kMaxPendingTicks];
    ++pendingCount_;
    tick.frame = frame;
    tick.sections = sections;
    for (int32_t i = 0; i < stageCount_; ++i) {
      if (((sections >> stageSection_[i]) & 1u) == 0) continue;
      const Biquad& q = *units_[1 + i / kStagesPerUnit].stage[i % kStagesPerUnit];
      double* c = tick.coefficients[i];
      c[0] = q.b0;
      c[1] = q.b1;
      c[2] = q.b2;
      c[3] = -q.a1;
      c[4] = -q.a2;
    }
  }

  // Which coefficient sets a pending tick's coefficients go to.
  enum Sets { kBothSets, kFirstSet, kSecondSet };

  // Gives the stages that reach a pending tick's frame in step t its
  // coefficients.
  void applyPending(int32_t t, Sets sets) {
    for (int32_t n = 0; n < pendingCount_; ++n) {
      const PendingTick& tick = pending_[(pendingFirst_ + n) % kMaxPendingTicks];
      const int32_t d = t - tick.frame;
      if (d < 0 || d >= chainDepth_) continue;
      for (int32_t k = 0; k < stagesAtDepthCount_[d]; ++k) {
        const int32_t i = stagesAtDepth_[d][k];
        if (((tick.sections >> stageSection_[i]) & 1u) == 0) continue;
        Unit& unit = units_[1 + i / kStagesPerUnit];
        const int32_t lane = 2 * (i % kStagesPerUnit);
        if (sets != kSecondSet) setCoefficients(unit.first, lane, tick.coefficients[i]);
        if (sets != kFirstSet) setCoefficients(unit.second, lane, tick.coefficients[i]);
      }
    }
  }

  static void setCoefficients(Coefficients& set, int32_t lane, const double* c) {
    StageVector1::broadcast(c[0]).store(set.b0 + lane);
    StageVector1::broadcast(c[1]).store(set.b1 + lane);
    StageVector1::broadcast(c[2]).store(set.b2 + lane);
    StageVector1::broadcast(c[3]).store(set.minusA1 + lane);
    StageVector1::broadcast(c[4]).store(set.minusA2 + lane);
  }

  // Retires the pending ticks that have reached every stage by step t.
  void retirePending(int32_t t) {
    while (pendingCount_ > 0 && t - pending_[pendingFirst_].frame >= chainDepth_ - 1) {
      pendingFirst_ = (pendingFirst_ + 1) % kMaxPendingTicks;
      --pendingCount_;
    }
  }

  // Steps t and t + 1 of a chained pipeline, both with every part at work:
  // unit j's first step and unit j + 1's second step are run one after the
  // other, so that unit j + 1's state and output stay in registers between
  // its two steps. kSecondSet: the second step takes each unit's second set of
  // coefficients (a tick's new ones are on their way); otherwise both take the
  // first, which lets a compiler keep them in registers from one to the other.
  template <bool kSecondSet, class Source, class Sink>
  void stepPairChained(int32_t t, Source& source, Sink& sink) {
    static_assert(offsetof(Unit, yBetween) == offsetof(Unit, y) + sizeof(double) * 2 * kStagesPerUnit,
                  "yBetween must follow y");
    constexpr int32_t kBetween = 2 * kStagesPerUnit;  // from y to yBetween, in doubles
    Unit* const units = units_;
    V::fromFrame(source(t)).store(units[0].y);
    V::fromFrame(source(t + 1)).store(units[0].yBetween);
    writeTaps(t, 0);
    sink(t - chainDepth_, chainOutput_);

    const int32_t last = unitsLoaded_;
    V s1Above, s2Above, yAbove;  // unit j + 1 after step t
    {
      Unit& unit = units[last];
      stageStep(unit.first, V::chained(units[last - 1].y, unit.y), V::load(unit.s1),
                V::load(unit.s2),
                yAbove, s1Above, s2Above);
      yAbove.store(unit.yBetween);
    }
    for (int32_t j = last - 1; j >= 1; --j) {
      Unit& unit = units[j];
      Unit& above = units[j + 1];
      V y, s1, s2;
      stageStep(unit.first, V::chained(units[j - 1].y, unit.y), V::load(unit.s1), V::load(unit.s2), y,
                s1, s2);
      y.store(unit.yBetween);
      V yNext, s1Next, s2Next;
      stageStep(kSecondSet ? above.second : above.first, V::chained(y, yAbove), s1Above, s2Above,
                yNext, s1Next, s2Next);
      yNext.store(above.y);
      s1Next.store(above.s1);
      s2Next.store(above.s2);
      yAbove = y;
      s1Above = s1;
      s2Above = s2;
    }
    {
      Unit& unit = units[1];
      V yNext, s1Next, s2Next;
      stageStep(kSecondSet ? unit.second : unit.first, V::chained(V::load(units[0].yBetween), yAbove),
                s1Above, s2Above, yNext,
                s1Next, s2Next);
      yNext.store(unit.y);
      s1Next.store(unit.s1);
      s2Next.store(unit.s2);
    }

    writeTaps(t + 1, kBetween);
    sink(t + 1 - chainDepth_, chainOutput_ + kBetween);
  }

  // The stage step on every lane of a unit, from input x and state s1, s2.
  static void stageStep(const Coefficients& k, V x, V s1, V s2, V& y, V& nextS1, V& nextS2) {
    y = fusedMultiplyAdd(V::coefficient(k.b0), x, s1);
    nextS1 = s2 + fusedMultiplyAdd(V::coefficient(k.b1), x, V::coefficient(k.minusA1) * y);
    nextS2 = fusedMultiplyAdd(V::coefficient(k.b2), x, V::coefficient(k.minusA2) * y);
  }

  // Every tap in step t, reading its source `shift` doubles further on.
  void writeTaps(int32_t t, int32_t shift) {
    const int32_t tapCount = tapCount_;
    for (int32_t k = 0; k < tapCount; ++k) {
      const Tap& tap = taps_[k];
      StageVector1::load(tap.source + shift)
          .store(tap.history[(tap.offset + t) & (kHistoryLength - 1)]);
    }
  }

  // One pipeline step. kChecked: at the ends of the stretch, where some parts
  // have no frame to work on.
  template <bool kChained, bool kChecked, class Source, class Sink>
  void step(int32_t t, int32_t frames, Source& source, Sink& sink) {
    if (!kChecked || t < frames) V::fromFrame(source(t)).store(units_[0].y);
    const int32_t mixCount = mixCount_;
    for (int32_t m = 0; m < mixCount; ++m) {
      const Mix& mix = mixes_[m];
      if (kChecked && (t < mix.depth || t - mix.depth >= frames)) continue;
      const double f = static_cast<double>(mix.offset + t) / mix.length;
      for (int32_t c = 0; c < 2; ++c) {
        mixSlots_[m][c] = std::fma(1.0 - f, mix.fadingOut[c], f * mix.fadingIn[c]);
      }
    }
    const int32_t tapCount = tapCount_;
    for (int32_t k = 0; k < tapCount; ++k) {
      const Tap& tap = taps_[k];
      if (kChecked && (t < tap.depth || t - tap.depth >= frames)) continue;
      StageVector1::load(tap.source).store(tap.history[(tap.offset + t) & (kHistoryLength - 1)]);
    }
    if (!kChecked || (t >= chainDepth_ && t - chainDepth_ < frames)) {
      sink(t - chainDepth_, chainOutput_);
    }
    const int32_t units = unitsLoaded_;
    if (!kChecked) {
      for (int32_t u = units; u >= 1; --u) stepUnit<kChained>(u);
      return;
    }
    // Depths do not fall from one unit to the next: the units that have
    // started (first depth <= t) and not finished (last depth > t - frames)
    // are a run of consecutive units.
    int32_t high = units;
    while (high >= 1 && firstDepth_[high] > t) --high;
    int32_t low = 1;
    while (low <= high && lastDepth_[low] <= t - frames) ++low;
    for (int32_t u = high; u >= low; --u) {
      if (lastDepth_[u] <= t && firstDepth_[u] > t - frames) {
        stepUnit<kChained>(u);
        continue;
      }
      const Unit& unit = units_[u];
      bool active[kStagesPerUnit];
      for (int32_t h = 0; h < kStagesPerUnit; ++h) {
        // Has a frame: 0 <= t - depth < frames.
        active[h] = static_cast<uint32_t>(t - unit.depth[h]) < static_cast<uint32_t>(frames);
      }
      stepUnitPartly<kChained>(u, active);
    }
  }

  Unit units_[kMaxUnits + 1];
  // Per unit, the smallest and largest depth of its stages.
  int32_t firstDepth_[kMaxUnits + 1];
  int32_t lastDepth_[kMaxUnits + 1];
  Tap taps_[kNumSections];
  Mix mixes_[kNumSections];
  alignas(16) double mixSlots_[kNumSections][2] = {};
  int32_t stageCount_ = 0;
  uint8_t stageSection_[kMaxChainStages] = {};  // section (order of adding) of each stage
  uint8_t stagesAtDepth_[kMaxChainStages][2] = {};  // at most two stages share a depth
  int32_t stagesAtDepthCount_[kMaxChainStages] = {};
  PendingTick pending_[kMaxPendingTicks];
  int32_t pendingFirst_ = 0;
  int32_t pendingCount_ = 0;
  int32_t unitsLoaded_ = 0;  // units loaded for the stretch being run
  int32_t tapCount_ = 0;
  int32_t mixCount_ = 0;
  bool chained_ = true;
  const double* chainOutput_ = nullptr;
  const double* lastStageOutput_ = nullptr;
  int32_t chainDepth_ = 0;
};

// Runs `frames` frames of a history ring, from index `first` on, through a
// cascade of at most kUnits units of stages, with the same pipeline but the
// whole state in registers: priming, where one cascade runs 2048 frames on its
// own and each step has only a few stages to overlap.
template <class V, int kUnits>
void runCascadeInRegisters(BiquadCascade& cascade, const double (*ring)[kMaxChannels],
                           int32_t first, int32_t frames) {
  constexpr int kStagesPerUnit = V::kStages;
  constexpr int kLanes = 2 * kStagesPerUnit;
  const int32_t stages = cascade.stageCount;
  if (frames < 1 || stages < 1 || stages > kUnits * kStagesPerUnit) return;

  alignas(32) double b0[kUnits][kLanes], b1[kUnits][kLanes], b2[kUnits][kLanes];
  alignas(32) double minusA1[kUnits][kLanes], minusA2[kUnits][kLanes];  // see Unit
  alignas(32) double state1[kUnits][kLanes], state2[kUnits][kLanes];
  const Biquad passThrough;
  for (int u = 0; u < kUnits; ++u) {
    for (int h = 0; h < kStagesPerUnit; ++h) {
      const int32_t i = u * kStagesPerUnit + h;
      const Biquad& q = i < stages ? cascade.stage[i] : passThrough;
      for (int c = 0; c < 2; ++c) {
        b0[u][2 * h + c] = q.b0;
        b1[u][2 * h + c] = q.b1;
        b2[u][2 * h + c] = q.b2;
        minusA1[u][2 * h + c] = -q.a1;
        minusA2[u][2 * h + c] = -q.a2;
        state1[u][2 * h + c] = q.s1[c];
        state2[u][2 * h + c] = q.s2[c];
      }
    }
  }
  V s1[kUnits], s2[kUnits], y[kUnits];
  for (int u = 0; u < kUnits; ++u) {
    s1[u] = V::load(state1[u]);
    s2[u] = V::load(state2[u]);
    y[u] = V::zero();
  }

  // Stage i works on frame t - i in step t.
  auto step = [&](int32_t t, bool checked) __attribute__((always_inline)) {
    const V in = V::fromFrame(ring[(first + t) & (kHistoryLength - 1)]);
    for (int u = kUnits - 1; u >= 0; --u) {
      const V x = V::chained(u == 0 ? in : y[u - 1], y[u]);
      const V out = fusedMultiplyAdd(V::coefficient(b0[u]), x, s1[u]);
      const V nextS1 =
          s2[u] + fusedMultiplyAdd(V::coefficient(b1[u]), x, V::coefficient(minusA1[u]) * out);
      const V nextS2 = fusedMultiplyAdd(V::coefficient(b2[u]), x, V::coefficient(minusA2[u]) * out);
      y[u] = out;
      if (!checked) {
        s1[u] = nextS1;
        s2[u] = nextS2;
        continue;
      }
      bool active[kStagesPerUnit];
      for (int h = 0; h < kStagesPerUnit; ++h) {
        const int32_t i = u * kStagesPerUnit + h;
        active[h] = i < stages && t >= i && t - i < frames;
      }
      s1[u] = V::select(nextS1, s1[u], active);
      s2[u] = V::select(nextS2, s2[u], active);
    }
  };
  const int32_t steps = frames + stages - 1;
  int32_t t = 0;
  for (; t < steps && t < stages - 1; ++t) step(t, true);
  for (; t < frames; ++t) step(t, false);
  for (; t < steps; ++t) step(t, true);

  for (int u = 0; u < kUnits; ++u) {
    s1[u].store(state1[u]);
    s2[u].store(state2[u]);
    for (int h = 0; h < kStagesPerUnit; ++h) {
      const int32_t i = u * kStagesPerUnit + h;
      if (i >= stages) continue;
      for (int c = 0; c < 2; ++c) {
        cascade.stage[i].s1[c] = state1[u][2 * h + c];
        cascade.stage[i].s2[c] = state2[u][2 * h + c];
      }
    }
  }
}

}  // namespace quillet
