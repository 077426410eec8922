/*
 * Plans the control ticks of the sections, bounds a stretch of frames by them and runs them from
 * the stored plans. StretchTicks reads the live sections by reference, so length() and
 * takeQuietTicks() must come before the sections advance. TicksAhead keeps only plans and takes
 * the sections again in run().
 */
#include "engine/stretch_ticks.h"

namespace quillet {

StretchTicks::StretchTicks(FilterSection (&sections)[kNumSections], int32_t primeBudget)
    : sections_(sections) {
  // A tick that is quiet now stays quiet through the stretch: nothing it
  // depends on changes before the stretch ends.
  for (int32_t i = 0; i < kNumSections; ++i) {
    quiet_[i] = !sections[i].nextTickMovesValue();
    if (!quiet_[i]) continue;  // gliding: no need to plan the tick to know
    quietPlan_[i] = sections[i].planTick(primeBudget);
    quiet_[i] = sections[i].isQuiet(quietPlan_[i]);
  }
}

int32_t StretchTicks::length(int32_t available) const {
  int32_t frames = available;
  for (int32_t i = 0; i < kNumSections; ++i) {
    const FilterSection& s = sections_[i];
    // With 64 frames available and a gliding section's tick 16 frames away, the stretch is cut to
    // 16.
    if (!quiet_[i] && s.framesUntilTick() < frames) frames = s.framesUntilTick();
    if (s.framesUntilFadeEnds() < frames) frames = s.framesUntilFadeEnds();
  }
  return frames;
}

void StretchTicks::takeQuietTicks(int32_t frames, int32_t& primeBudget) {
  for (int32_t i = 0; i < kNumSections; ++i) {
    FilterSection& s = sections_[i];
    // Strictly less: a tick exactly `frames` away falls on the first frame after the stretch.
    if (quiet_[i] && s.framesUntilTick() < frames) s.runTick(quietPlan_[i], primeBudget, 2);
  }
}

TicksAhead::TicksAhead(const FilterSection (&sections)[kNumSections], int32_t primeBudget,
                       int32_t offset) {
  for (int32_t i = 0; i < kNumSections; ++i) {
    const FilterSection& s = sections[i];
    // Counter 5, offset 11 and interval 16 give 16 % 16 == 0, so the tick is due.
    due_[i] = (s.controlCounter + offset) % s.controlInterval == 0;
    if (!due_[i]) continue;
    plan_[i] = s.planTick(primeBudget);
    // When no tick is due, onlyLoad_ stays true and run() does nothing.
    if (plan_[i].kind != TickPlan::kLoad) onlyLoad_ = false;
  }
}

void TicksAhead::run(FilterSection (&sections)[kNumSections], int32_t& primeBudget) const {
  for (int32_t i = 0; i < kNumSections; ++i) {
    if (due_[i]) sections[i].runTick(plan_[i], primeBudget, 2);
  }
}

}  // namespace quillet
