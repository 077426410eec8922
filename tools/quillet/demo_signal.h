// The built-in demonstration signal: two bars of a drum pattern (kick, snare,
// hi-hat) over a bass line and a chord, in stereo. It is made with additions,
// multiplications and an integer noise source only, no maths library, so
// every build makes the same samples, bit for bit.
#pragma once

#include <vector>

namespace quillet_cli {

// Interleaved stereo, peak at -6 dBFS.
std::vector<float> makeDemoSignal(int sampleRate, double seconds);

}  // namespace quillet_cli
