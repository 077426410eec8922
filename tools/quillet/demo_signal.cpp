/*
 * Mixes synthesised drums, bass and chords into two buffers of doubles, then scales the mix to a
 * peak of 0.5 and interleaves it as floats. makeDemoSignal walks through the time in eighth notes
 * and starts the voices due at each; they add themselves to the buffers through Stereo, so they
 * may overlap freely. Snare and hat draw from one shared noise source, which makes the order of
 * their calls part of the result: swapping them changes the samples.
 */
#include "tools/quillet/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillet_cli {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// sin(2 pi turns) from a polynomial: plain arithmetic only, identical on every
// build (std::floor is exact everywhere). Error below 1e-7.
double sinTurns(double turns) {
  // Takes away the nearest whole number of turns: 0.8 becomes -0.2, which has the same sine.
  double x = turns - std::floor(turns + 0.5);  // -0.5 .. 0.5
  // Folds the outer quarters inwards, as the sine is symmetrical about a quarter turn: 0.4 becomes
  // 0.1 and -0.4 becomes -0.1. The polynomial is accurate enough just on this shorter range.
  if (x > 0.25) x = 0.5 - x;
  if (x < -0.25) x = -0.5 - x;
  const double y = kTwoPi * x;
  const double y2 = y * y;
  // The Taylor series of the sine up to the 11th power, evaluated from the highest term down. At a
  // quarter turn the first term left out is about 5.7e-8, which keeps the error within the bound
  // above.
  double p = -1.0 / 39916800.0;
  p = p * y2 + 1.0 / 362880.0;
  p = p * y2 - 1.0 / 5040.0;
  p = p * y2 + 1.0 / 120.0;
  p = p * y2 - 1.0 / 6.0;
  p = p * y2 + 1.0;
  return p * y;
}

// A xorshift generator giving values from -1 up to just below 1. Its state must not start at zero,
// since shifts and XORs would keep it there. Each new object repeats the same sequence.
class Noise {
 public:
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(static_cast<int32_t>(state_)) / 2147483648.0;
  }

 private:
  uint32_t state_ = 0x12345678u;
};

// One-pole decay per sample: 1 - 1/(tau * rate), close to exp(-1/(tau * rate)).
double decayPerSample(double tauSeconds, int rate) { return 1.0 - 1.0 / (tauSeconds * rate); }

struct Stereo {
  std::vector<double>& left;
  std::vector<double>& right;
  int64_t frames;
  void add(int64_t i, double value, double panLeft, double panRight) {
    // Voices may run past the end of the signal: a 0.6 s kick that starts 0.25 s before the end
    // loses its last 0.35 s here.
    if (i < 0 || i >= frames) return;
    left[static_cast<size_t>(i)] += value * panLeft;
    right[static_cast<size_t>(i)] += value * panRight;
  }
};

void kick(Stereo& out, int64_t start, int rate) {
  const int64_t length = rate * 6 / 10;
  double phase = 0.0, sweep = 1.0, amplitude = 0.9, click = 0.5;
  const double sweepDecay = decayPerSample(0.035, rate), ampDecay = decayPerSample(0.25, rate);
  const double clickDecay = decayPerSample(0.002, rate);
  // A generator of its own gives each kick the same click and leaves the shared noise sequence
  // untouched.
  Noise noise;
  for (int64_t i = 0; i < length; ++i) {
    // The pitch drops from 125 Hz towards 45 Hz as sweep decays from 1.
    const double frequency = 45.0 + 80.0 * sweep;
    const double value = amplitude * sinTurns(phase) + click * noise.next();
    out.add(start + i, value, 1.0, 1.0);
    phase += frequency / rate;
    phase -= std::floor(phase);
    sweep *= sweepDecay;
    amplitude *= ampDecay;
    click *= clickDecay;
  }
}

void snare(Stereo& out, int64_t start, int rate, Noise& noise) {
  const int64_t length = rate * 4 / 10;
  double phase = 0.0, body = 0.45, rattle = 0.55, previous = 0.0;
  const double bodyDecay = decayPerSample(0.05, rate), rattleDecay = decayPerSample(0.08, rate);
  for (int64_t i = 0; i < length; ++i) {
    const double white = noise.next();
    const double bright = white - 0.5 * previous;  // a gentle tilt towards the top
    previous = white;
    const double value = body * sinTurns(phase) + rattle * bright;
    out.add(start + i, value, 0.95, 1.0);
    phase += 185.0 / rate;
    phase -= std::floor(phase);
    body *= bodyDecay;
    rattle *= rattleDecay;
  }
}

void hat(Stereo& out, int64_t start, int rate, Noise& noise, double level, double tau) {
  // Eight time constants bring the level down to about 0.0003 of its start, so the cut is
  // inaudible: a tau of 0.025 gives 0.2 s.
  const int64_t length = static_cast<int64_t>(rate * tau * 8.0);
  double amplitude = level, x1 = 0.0, x2 = 0.0;
  const double decay = decayPerSample(tau, rate);
  for (int64_t i = 0; i < length; ++i) {
    const double x = noise.next();
    const double high = x - 2.0 * x1 + x2;  // second difference: mostly above 5 kHz
    x2 = x1;
    x1 = x;
    out.add(start + i, amplitude * high, 0.55, 1.0);
    amplitude *= decay;
  }
}

// A held tone with a few harmonics (1/k), soft attack and slow decay.
void tone(Stereo& out, int64_t start, int64_t length, int rate, double frequency, int harmonics, double level,
          double attackSeconds, double decayTau, double panLeft, double panRight) {
  double amplitude = 0.0;
  // The attack is a straight line: 0.004 s at 48000 Hz takes 192 steps of level / 192.
  const double attackStep = level / (attackSeconds * rate);
  const double decay = decayPerSample(decayTau, rate);
  std::vector<double> phases(static_cast<size_t>(harmonics), 0.0);
  const int64_t release = rate / 50;  // 20 ms fade at the end, no clicks
  for (int64_t i = 0; i < length; ++i) {
    if (i < static_cast<int64_t>(attackSeconds * rate)) {
      amplitude += attackStep;
    } else {
      amplitude *= decay;
    }
    double fade = 1.0;
    // At 48000 Hz release is 960 frames, so the fade is 0.5 at 480 frames from the end and 1/960
    // on the last frame.
    if (i > length - release) fade = static_cast<double>(length - i) / release;
    double value = 0.0;
    for (int k = 1; k <= harmonics; ++k) {
      double& phase = phases[static_cast<size_t>(k - 1)];
      // Harmonics close to or above half the rate would alias, so they are left out. At 6000 Hz
      // the limit is 2700 Hz: a 392 Hz note keeps six harmonics and drops the seventh, at 2744 Hz.
      if (frequency * k < 0.45 * rate) value += sinTurns(phase) / k;
      phase += frequency * k / rate;
      phase -= std::floor(phase);
    }
    out.add(start + i, amplitude * fade * value, panLeft, panRight);
  }
}

}  // namespace

std::vector<float> makeDemoSignal(int rate, double seconds) {
  const int64_t frames = static_cast<int64_t>(seconds * rate);
  std::vector<double> left(static_cast<size_t>(frames), 0.0), right(static_cast<size_t>(frames), 0.0);
  Stereo out{left, right, frames};
  Noise noise;

  // 120 beats per minute: an eighth note is a quarter of a second. One chord per bar.
  const int64_t eighth = rate / 4;
  const double bass[4] = {55.0, 43.653529, 65.406391, 48.999429};        // A1 F1 C2 G1
  const double chords[4][3] = {{220.0, 261.625565, 329.627557},          // A minor
                               {174.614116, 220.0, 261.625565},          // F major
                               {261.625565, 329.627557, 391.995436},     // C major
                               {195.997718, 246.941651, 293.664768}};    // G major
  // Voices start on whole eighths; a shorter remainder holds just what still rings. Eight seconds
  // give 32 eighths, or four bars.
  const int64_t eighths = frames / eighth;
  for (int64_t n = 0; n < eighths; ++n) {
    const int64_t at = n * eighth;
    const int step = static_cast<int>(n % 8);
    const int bar = static_cast<int>((n / 8) % 4);
    if (step == 0 || step == 4 || step == 5) kick(out, at, rate);
    if (step == 2 || step == 6) snare(out, at, rate, noise);
    hat(out, at, rate, noise, step % 2 == 1 ? 0.12 : 0.07, step == 7 ? 0.09 : 0.025);
    if (step % 2 == 0) tone(out, at, eighth * 2, rate, bass[bar], 6, 0.30, 0.004, 0.35, 1.0, 1.0);
    if (step == 0) {
      for (int v = 0; v < 3; ++v) {
        // The second, quieter layer is slightly off pitch and leans to the opposite side for the
        // outer notes, which widens the chord.
        const double detune = v == 1 ? 1.003 : 0.998;
        tone(out, at, eighth * 8, rate, chords[bar][v], 8, 0.06, 0.15, 1.5, v == 0 ? 1.0 : 0.6,
             v == 2 ? 1.0 : 0.6);
        tone(out, at, eighth * 8, rate, chords[bar][v] * detune, 8, 0.03, 0.2, 1.5, v == 2 ? 1.0 : 0.5,
             v == 0 ? 1.0 : 0.5);
      }
    }
  }

  // Starting above zero avoids a division by zero when the signal is empty or silent.
  double peak = 1e-9;
  for (int64_t i = 0; i < frames; ++i) {
    peak = std::max(peak, std::max(std::fabs(left[static_cast<size_t>(i)]), std::fabs(right[static_cast<size_t>(i)])));
  }
  // One factor for both channels keeps the stereo balance: a peak of 1.6 gives 0.3125.
  const double scale = 0.5 / peak;
  std::vector<float> interleaved(static_cast<size_t>(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    interleaved[static_cast<size_t>(2 * i)] = static_cast<float>(left[static_cast<size_t>(i)] * scale);
    interleaved[static_cast<size_t>(2 * i + 1)] = static_cast<float>(right[static_cast<size_t>(i)] * scale);
  }
  return interleaved;
}

}  // namespace quillet_cli
