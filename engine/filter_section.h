// One band of the equaliser: turns a switch position and a gain value into
// running coefficients, and changes them without clicks.
#pragma once

#include <cstdint>

#include "engine/biquad_cascade.h"
#include "engine/section_tables.h"
#include "engine/stage_kernel.h"

namespace quillet {

// Input frames kept per channel for priming a new filter instance.
constexpr int32_t kHistoryLength = 4096;

// What one control tick is going to do, decided before anything changes, so
// that the engine can tell a tick that changes nothing from one that does.
struct TickPlan {
  enum Kind : int32_t { kLoad, kPositionSwitch, kCellSwitch };
  double value = 0.0;         // the gain value after this tick's glide
  bool moving = false;        // `moving` after the tick
  Kind kind = kLoad;
  int32_t activeCell = -1;    // kLoad: cell loaded into `active`, -1 for none
  int32_t previousCell = -1;  // kLoad: cell loaded into `previous`, -1 for none
  int32_t switchCell = -1;    // kCellSwitch: the cell the new instance starts in
};

// Gain changes glide along the table's grid by interpolation. A change of
// position, or a gain crossing a flagged boundary of the grid, starts a second
// instance, primes it with recent input and crossfades to it. The state is
// public so that the engine and its tests can see where a section stands.
struct FilterSection {
  SectionTables tables;        // descriptor of the bound rate
  BiquadCascade active;        // heard; the new instance during a crossfade
  BiquadCascade previous;      // faded out during a crossfade
  double value = 0.5;          // smoothed gain value
  double target = 0.5;         // gain value the glide heads for
  double smoothing = 0.0;      // glide factor per control tick
  int32_t targetPosition = 0;
  int32_t controlInterval = 16;     // frames per control tick
  int32_t controlCounter = 0;       // frames since the last tick
  int32_t positionFadeLength = 882; // crossfade frames for a position change
  int32_t cellFadeLength = 441;     // crossfade frames for a flagged boundary
  int32_t fadeLength = 882;         // frames of the running crossfade
  int32_t fadeCounter = 0;          // frames done of the running crossfade
  int32_t primeLength = 2048;       // history frames run through a new instance
  bool fading = false;
  bool moving = true;  // the value moved at the last tick, or a switch waits or just began
  // Frame by frame, the two channels side by side: history[i][channel].
  Frame history[kHistoryLength] = {};
  int32_t historyWrite = 0;  // where the next input frame goes
  // Runs stereo stretches and priming; the engine gives every section the one
  // it chose for the processor.
  StageKernel kernel = referenceStageKernel();
  // The kernel's instruction set: which of the section's twins run.
  InstructionSet instructions;

  // Takes a descriptor and the rate's timing, then resets.
  void bind(const SectionTables& sectionTables, int32_t interval, double sampleRate);

  // Jumps to the targets without a fade; clears filter state and history.
  void reset();

  // The grid cell of a gain value: 0 to gridPoints - 2.
  int32_t cellFor(double gainValue) const;

  // One control tick, for frames of `channels` channels. Starting a primed
  // switch takes one unit of primeBudget; with none left, a due switch waits
  // for a later tick.
  void update(int32_t& primeBudget, int32_t channels) {
    runTick(planTick(primeBudget), primeBudget, channels);
  }

  // The decision of update() from the present state, without acting on it.
  TickPlan planTick(int32_t primeBudget) const;
  void runTick(const TickPlan& plan, int32_t& primeBudget, int32_t channels);

  // True when the next tick's glide changes the value: that tick is then not
  // quiet, whatever else it does (a quick answer before planning it).
  bool nextTickMovesValue() const;

  // True when running `plan` would leave coefficients, filter state, cells,
  // positions and fades as they are, and the value's bits too: only `moving`
  // may change. Such a tick can be taken at any point of a stretch of frames,
  // and every later tick is then the same until something else changes.
  bool isQuiet(const TickPlan& plan) const;

  // Frames from the current one until a running fade ends (a very large
  // number when none runs).
  int32_t framesUntilFadeEnds() const;

  // Frames from the current one (whose tick, if due, has run) to the next
  // control tick.
  int32_t framesUntilTick() const { return controlInterval - controlCounter; }

  // Runs a stretch of stereo frames through the section in place, from the
  // current frame, whose control tick (if due) has run; the ticks inside the
  // stretch must change nothing but `moving`. Writes the history, and crossfades
  // through `fadeInput` (room for frameCount frames) while a fade runs.
  void filterStretch(Frame* frames, int32_t frameCount,
                     Frame* fadeInput);

  // The same in two halves, for a section whose `active` the engine runs in a
  // chain with others' stages: where the stretch's input frames go (the ring
  // itself where they fit before its end, else `spare`), and, once the chain
  // has run, keeping them in the ring and moving on by the stretch.
  Frame* historyTap(int32_t frameCount, Frame* spare);
  void finishStretch(Frame* tapped, int32_t frameCount);

  // Runs the newest primeLength history frames of `channels` channels (0 to
  // 2) through `active`.
  void prime(int32_t channels);

  // One frame through the section, in place. Runs the control tick when due.
  void processFrame(double* frame, int32_t channels, int32_t& primeBudget) {
    if (controlCounter == 0) update(primeBudget, channels);
    filterFrame(frame, channels);
  }

  // processFrame() after the control tick of this frame, if due, has run.
  void filterFrame(double* frame, int32_t channels);

 private:
  // True when the coefficients must not slide from cell a to cell b at
  // `position`: a boundary between them is flagged.
  bool flaggedBetween(int32_t position, int32_t a, int32_t b) const;

  // Lets both instances follow the value during a fade, each stopping at the
  // edge of its cell where a flagged boundary lies in the way.
  void followValue();

  void startFade(int32_t length);

  // Fills in a plan's loads for a fade: both instances follow the value.
  void planFollow(double gainValue, TickPlan& plan) const;

  // The value after the next tick's glide.
  double glidedValue() const;

  // cellFor(), remembered for the last value (acos on tapered tables).
  int32_t cachedCellFor(double gainValue) const;
  // The value's grid coordinate, remembered with its cell.
  double cachedCoordinate(double gainValue) const;
  void rememberValue(double gainValue) const;

  // reload() of `cascade` with the remembered coordinate of `value`.
  void reloadAt(BiquadCascade& cascade, int32_t cell);

  // Advances the history index, the control counter and the fade by `frames`
  // frames that filterStretch() ran.
  void advance(int32_t frames);

  // Copies a stretch's input frames into the ring from historyWrite on.
  void writeHistory(const Frame* frames, int32_t frameCount);

  mutable const double* cellCacheTable_ = nullptr;
  mutable uint64_t cellCacheValueBits_ = 0;
  mutable int32_t cellCacheCell_ = 0;
  mutable double cellCacheCoordinate_ = 0.0;
};

}  // namespace quillet
