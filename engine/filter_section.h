// One band of the equaliser: turns a switch position and a gain value into
// running coefficients, and changes them without clicks.
#pragma once

#include <cstdint>

#include "engine/biquad_cascade.h"
#include "engine/section_tables.h"

namespace quillet {

// Input frames kept per channel for priming a new filter instance.
constexpr int32_t kHistoryLength = 4096;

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
  int32_t numChannels = 2;          // channels of the frame being processed
  bool fading = false;
  bool moving = true;  // the value moved at the last tick, or a switch waits or just began
  double history[kMaxChannels][kHistoryLength] = {};
  int32_t historyWrite = 0;  // where the next input frame goes

  // Takes a descriptor and the rate's timing, then resets.
  void bind(const SectionTables& sectionTables, int32_t interval, double sampleRate);

  // Jumps to the targets without a fade; clears filter state and history.
  void reset();

  // The grid cell of a gain value: 0 to gridPoints - 2.
  int32_t cellFor(double gainValue) const;

  // One control tick. Starting a primed switch takes one unit of primeBudget;
  // with none left, a due switch waits for a later tick.
  void update(int32_t& primeBudget);

  // Runs the newest primeLength history frames through `active`.
  void prime();

  // One frame through the section, in place. Runs the control tick when due.
  void processFrame(double* frame, int32_t channels, int32_t& primeBudget);

 private:
  // True when the coefficients must not slide from cell a to cell b at
  // `position`: a boundary between them is flagged.
  bool flaggedBetween(int32_t position, int32_t a, int32_t b) const;

  // Lets both instances follow the value during a fade, each stopping at the
  // edge of its cell where a flagged boundary lies in the way.
  void followValue();

  void startFade(int32_t length);
};

}  // namespace quillet
