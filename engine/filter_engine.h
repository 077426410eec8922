// The equaliser's six filter sections and the EQ-in mix, run over blocks of
// 32-bit float audio in place.
#pragma once

#include <cstdint>

#include "engine/engine_settings.h"
#include "engine/filter_section.h"
#include "engine/section_tables.h"
#include "engine/stage_kernel.h"

namespace quillet {

// Holds all its state (about 520 KB, most of it the sections' input
// histories): allocate it once, outside the audio path.
struct FilterEngine {
  // Chooses the stage kernel for this processor.
  FilterEngine();

  FilterSection sections[kNumSections];  // in SectionId order: HP, LP, HF, HM, LM, LF
  EngineSettings settings;               // the last settings applied
  int32_t rateIndex = kRate44100;        // kRateUnsupported after a refused rate
  int32_t eqFadeLength = 882;            // frames of the EQ-in fade
  double eqMix = 1.0;                    // share of the filtered signal in the output

  // Binds the table set of a served rate (within half a hertz) and resets.
  // Any other rate is refused: only rateIndex changes, to kRateUnsupported.
  bool setSampleRate(int32_t controlInterval, double sampleRate);

  // Binds one descriptor per section (SectionId order) with the timing of
  // sampleRate, applies the stored settings and resets. setSampleRate passes
  // the constant tables of the chosen rate.
  void bind(const SectionTables (&tables)[kNumSections], int32_t controlInterval,
            double sampleRate);

  // Sets every section's targets; the sections move towards them on their next
  // control ticks.
  void applySettings(const EngineSettings& newSettings);

  // Jumps to the targets: no glide, no fades, filter state and histories cleared.
  void reset();

  // Filters numChannels (at most kMaxChannels are used) channels of numFrames
  // frames in place. Non-finite input samples are taken as 0.
  void processBlock(float* const* channels, int32_t numChannels, int32_t numFrames);

  // The same, one frame after the other through each section in turn: the
  // plain form that processBlock must match bit for bit. processBlock uses it
  // for mono and channel-less blocks.
  void processBlockFrameByFrame(float* const* channels, int32_t numChannels, int32_t numFrames);

  // True when nothing glides, waits or fades.
  bool isSettled() const;

  // Runs the sections with `kernel` instead of the one chosen for the processor.
  void useKernel(StageKernel kernel);

  // The chosen kernel's instruction set: which twins of the other loops run
  // (numeric/instruction_set.h), here and in the model around the engine.
  InstructionSet instructions() const { return instructions_; }

  FilterSection& section(SectionId id) { return sections[static_cast<int32_t>(id)]; }
  const FilterSection& section(SectionId id) const { return sections[static_cast<int32_t>(id)]; }

 private:
  double mixTarget() const { return settings.eqIn ? 1.0 : 0.0; }

  // Runs the frames of one chunk through the sections, in stretches over
  // which no section changes its fade, nor its coefficients other than by
  // the hand-overs of ticks run ahead (StretchTicks, TicksAhead), in place
  // in chunkWet_.
  void filterChunk(int32_t frames, int32_t& primeBudget);

  // The frames of the next stretch, at most `available`: up to the next tick
  // that changes something or the end of a fade; where no section fades and
  // every section has stages, on through ticks that only load coefficients,
  // run now and recorded in handOvers_.
  int32_t planStretch(int32_t available, int32_t& primeBudget);

  // Records the coefficients every stage holds now as handOvers_.sets[set].
  void recordCoefficients(int32_t set);

  // One stretch of chunkWet_ through the sections: the stages of those that
  // do not fade run as one chain, a fading section on its own.
  void filterStretch(int32_t first, int32_t frames);

  // Mixes a filtered chunk with its input by the EQ-in fade, into the block.
  void mixChunk(float* left, float* right, int32_t frames);

  // Stereo blocks go through in chunks of this many frames.
  static constexpr int32_t kChunkFrames = 512;

  // A chunk's input and the sections' output, frame by frame, the two
  // channels side by side; and the input of a crossfade's outgoing instance.
  alignas(32) Frame chunkDry_[kChunkFrames];
  alignas(32) Frame chunkWet_[kChunkFrames];
  alignas(32) Frame fadeInput_[kChunkFrames];
  // A section's input frames where they do not fit before the end of its
  // history ring.
  alignas(32) Frame tapSpare_[kNumSections][kChunkFrames];
  // The hand-overs of the stretch being run (none after a stretch without).
  HandOvers handOvers_;
  StageKernel kernel_ = referenceStageKernel();
  InstructionSet instructions_;
};

}  // namespace quillet
