// The gain the modelled hardware actually gives, per band setting and knob
// position (constant data).
#pragma once

namespace quillet {

constexpr int kActualGainPoints = 21;  // knob at -10, -9, ..., +10 dB
constexpr int kShelfRows = 11;         // HF and LF: "Off" and 5 frequencies x 2 shapes
constexpr int kBandRows = 21;          // HM and LM: "Off" and 10 frequencies x 2 Q settings

extern const float hfActualGain[kShelfRows][kActualGainPoints];
extern const float hmActualGain[kBandRows][kActualGainPoints];
extern const float lmActualGain[kBandRows][kActualGainPoints];
extern const float lfActualGain[kShelfRows][kActualGainPoints];

}  // namespace quillet
