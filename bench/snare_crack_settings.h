// The engine settings of the factory program "Snare Crack": every band engaged.
#pragma once

#include "engine/engine_settings.h"

namespace quillet {

// HP 82 Hz, LP off, HF 4.7 kHz bell +3 dB, HM 2.7 kHz high Q +4 dB,
// LM 470 Hz -3 dB, LF 180 Hz peak +2 dB.
inline EngineSettings snareCrackSettings() {
  EngineSettings s;
  s.hpPosition = 4;
  s.lpPosition = 6;
  s.hfFrequency = 5;
  s.hfShape = 1;
  s.hfGain = 0.65;
  s.hmFrequency = 5;
  s.hmHighQ = 1;
  s.hmGain = 0.70;
  s.lmFrequency = 6;
  s.lmGain = 0.35;
  s.lfFrequency = 5;
  s.lfShape = 0;
  s.lfGain = 0.60;
  return s;
}

}  // namespace quillet
