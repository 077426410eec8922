#include "tools/designer/filter_math.h"

#include <cmath>
#include <complex>
#include <vector>

#include "tools/designer/nelder_mead.h"

namespace quillet::design {

double analogMagnitude(const AnalogSection& s, double hz) {
  const double w = 2 * kPi * hz;
  const std::complex<double> num(s.n0 - s.n2 * w * w, s.n1 * w);
  const std::complex<double> den(s.d0 - s.d2 * w * w, s.d1 * w);
  return std::abs(num) / std::abs(den);
}

double stageMagnitude(const Stage& st, double hz, double fs) {
  const double w = 2 * kPi * hz / fs;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> num = st.b0 + st.b1 * z1 + st.b2 * z2;
  const std::complex<double> den = 1.0 + st.a1 * z1 + st.a2 * z2;
  return std::abs(num) / std::abs(den);
}

double cascadeMagnitude(const StageList& stages, double hz, double fs) {
  double m = 1;
  for (const Stage& st : stages) m *= stageMagnitude(st, hz, fs);
  return m;
}

double toDb(double magnitude) { return 20 * std::log10(magnitude); }

double cascadeDb(const StageList& stages, double hz, double fs) {
  return toDb(cascadeMagnitude(stages, hz, fs));
}

Stage bilinear(const AnalogSection& s, double fs) {
  const double k = 2 * fs;
  const double k2 = k * k;
  const double d0 = s.d2 * k2 + s.d1 * k + s.d0;
  Stage st;
  st.b0 = (s.n2 * k2 + s.n1 * k + s.n0) / d0;
  st.b1 = (-2 * s.n2 * k2 + 2 * s.n0) / d0;
  st.b2 = (s.n2 * k2 - s.n1 * k + s.n0) / d0;
  st.a1 = (-2 * s.d2 * k2 + 2 * s.d0) / d0;
  st.a2 = (s.d2 * k2 - s.d1 * k + s.d0) / d0;
  return st;
}

AnalogSection inverseBilinear(const Stage& st, double fs) {
  // Multiply numerator and denominator by (k + s)^2 with z^-1 = (k - s) / (k + s).
  const double k = 2 * fs;
  AnalogSection s;
  s.n2 = st.b0 - st.b1 + st.b2;
  s.n1 = 2 * k * (st.b0 - st.b2);
  s.n0 = k * k * (st.b0 + st.b1 + st.b2);
  s.d2 = 1 - st.a1 + st.a2;
  s.d1 = 2 * k * (1 - st.a2);
  s.d0 = k * k * (1 + st.a1 + st.a2);
  return s;
}

namespace {

// Denominator of the matched-z image of the analogue poles.
void matchedPoles(const AnalogSection& s, double fs, double& a1, double& a2) {
  const double t = 1 / fs;
  if (s.d2 == 0) {
    a1 = -std::exp(-s.d0 / s.d1 * t);
    a2 = 0;
    return;
  }
  const double p = s.d1 / s.d2;  // s^2 + p s + q
  const double q = s.d0 / s.d2;
  const double disc = p * p / 4 - q;
  if (disc < 0) {
    const double sigma = -p / 2;
    const double omega = std::sqrt(-disc);
    a1 = -2 * std::exp(sigma * t) * std::cos(omega * t);
    a2 = std::exp(2 * sigma * t);
  } else {
    const double r = std::sqrt(disc);
    const double r1 = -p / 2 + r;
    const double r2 = -p / 2 - r;
    a1 = -(std::exp(r1 * t) + std::exp(r2 * t));
    a2 = std::exp((r1 + r2) * t);
  }
}


// Numerator whose squared magnitude over the given poles equals the
// analogue section's at DC, matchHz and Nyquist (first order: DC and Nyquist).
Stage matchNumerator(const AnalogSection& s, double fs, double matchHz, double a1, double a2,
                     double nyquistScale = 1) {
  Stage st;
  st.a1 = a1;
  st.a2 = a2;
  const double h0 = s.n0 / s.d0;
  const double hn = analogMagnitude(s, fs / 2) * nyquistScale;
  const double sign = h0 < 0 ? -1.0 : 1.0;
  if (s.firstOrder()) {
    // (b0 + b1) = |H(0)| (1 + a1), (b0 - b1) = |H(nyquist)| (1 - a1)
    const double sum = std::fabs(h0) * (1 + a1);
    const double diff = hn * (1 - a1);
    st.b0 = sign * (sum + diff) / 2;
    st.b1 = sign * (sum - diff) / 2;
    st.b2 = 0;
    return st;
  }
  const double A0 = (1 + a1 + a2) * (1 + a1 + a2);
  const double A1 = (1 - a1 + a2) * (1 - a1 + a2);
  const double A2 = -4 * a2;
  const double half = kPi * matchHz / fs;  // half the digital angle
  const double phi1 = std::sin(half) * std::sin(half);
  const double phi0 = 1 - phi1;
  const double phi2 = 4 * phi0 * phi1;
  const double hm = analogMagnitude(s, matchHz);
  const double B0 = h0 * h0 * A0;
  const double B1 = hn * hn * A1;
  double B2 = (hm * hm * (A0 * phi0 + A1 * phi1 + A2 * phi2) - B0 * phi0 - B1 * phi1) / phi2;
  const double sb0 = std::sqrt(B0);
  const double sb1 = std::sqrt(B1);
  const double w = (sb0 + sb1) / 2;
  if (w * w + B2 < 0) B2 = -w * w;
  st.b0 = (w + std::sqrt(w * w + B2)) / 2;
  st.b1 = (sb0 - sb1) / 2;
  st.b2 = -B2 / (4 * st.b0);
  st.b0 *= sign;
  st.b1 *= sign;
  st.b2 *= sign;
  return st;
}

}  // namespace

Stage matched(const AnalogSection& s, double fs, double matchHz) {
  double a1 = 0, a2 = 0;
  matchedPoles(s, fs, a1, a2);
  return matchNumerator(s, fs, matchHz, a1, a2);
}

Stage fittedMatched(const AnalogSection& s, double fs, double matchHz) {
  const Stage start = matched(s, fs, matchHz);
  // The fit ends where the two rates' images can both still follow the
  // analogue magnitude, so that they model one unit below it.
  const double topHz = std::fmin(0.96 * fs / 2, kFittedTopHz);
  constexpr int kPoints = 48;
  double freqs[kPoints], target[kPoints];
  for (int i = 0; i < kPoints; ++i) {
    freqs[i] = 20 * std::pow(topHz / 20, i / (kPoints - 1.0));
    target[i] = toDb(analogMagnitude(s, freqs[i]));
  }
  auto error = [&](const Stage& st, double* largest) {
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) {
      const double d = toDb(stageMagnitude(st, freqs[i], fs)) - target[i];
      sum += d * d;
      if (largest != nullptr && std::fabs(d) > *largest) *largest = std::fabs(d);
    }
    return sum;
  };
  double largest = 0;
  error(start, &largest);
  if (largest < 0.01) return start;
  if (s.firstOrder()) {
    // Pole frequency and the level at Nyquist are free; DC stays matched.
    const double wp = s.d0 / s.d1;
    const double h0 = s.n0 / s.d0;
    const double hn = analogMagnitude(s, fs / 2);
    auto design = [&](const std::vector<double>& p) {
      Stage st;
      st.a1 = -std::exp(-wp * std::exp(p[0]) / fs);
      const double sum = std::fabs(h0) * (1 + st.a1);
      const double diff = hn * std::exp(p[1]) * (1 - st.a1);
      const double sign = h0 < 0 ? -1.0 : 1.0;
      st.b0 = sign * (sum + diff) / 2;
      st.b1 = sign * (sum - diff) / 2;
      return st;
    };
    auto cost = [&](const std::vector<double>& p) { return error(design(p), nullptr); };
    const std::vector<double> best = nelderMead(cost, {0.0, 0.0}, {0.05, 0.05}, 200);
    return cost(best) < cost({0.0, 0.0}) ? design(best) : start;
  }
  const double w = std::sqrt(s.d0 / s.d2);
  const double q = w / (s.d1 / s.d2);
  auto design = [&](const std::vector<double>& p) {
    AnalogSection poles;
    const double wp = w * std::exp(p[0]);
    const double qp = q * std::exp(p[1]);
    poles.d2 = 1;
    poles.d1 = wp / qp;
    poles.d0 = wp * wp;
    double a1 = 0, a2 = 0;
    matchedPoles(poles, fs, a1, a2);
    return matchNumerator(s, fs, matchHz, a1, a2, std::exp(p[2]));
  };
  // The slope at matchHz is held at the analogue one, so a broad peak's top
  // does not tilt towards either side.
  auto slope = [&](const Stage& st) {
    return toDb(stageMagnitude(st, matchHz * 1.01, fs)) - toDb(stageMagnitude(st, matchHz / 1.01, fs));
  };
  const double targetSlope = toDb(analogMagnitude(s, matchHz * 1.01)) - toDb(analogMagnitude(s, matchHz / 1.01));
  auto cost = [&](const std::vector<double>& p) {
    const Stage st = design(p);
    const double d = (slope(st) - targetSlope) * 100;
    return error(st, nullptr) + d * d;
  };
  const std::vector<double> best = nelderMead(cost, {0.0, 0.0, 0.0}, {0.05, 0.05, 0.05}, 240);
  const Stage fitted = design(best);
  return cost(best) < cost({0.0, 0.0, 0.0}) ? fitted : start;
}

Stage followFirstOrder(const Stage& reference, double referenceFs, const Stage& start, double fs, double topHz) {
  constexpr int kPoints = 64;
  double freqs[kPoints], target[kPoints];
  for (int i = 0; i < kPoints; ++i) {
    freqs[i] = 20 * std::pow(topHz / 20, i / (kPoints - 1.0));
    target[i] = toDb(stageMagnitude(reference, freqs[i], referenceFs));
  }
  const double dc = (reference.b0 + reference.b1) / (1 + reference.a1);
  // H = k (1 - q z^-1) / (1 - p z^-1), pole p and zero q kept inside the unit
  // circle (tanh), k such that the level at DC stays the reference's.
  auto design = [&](const std::vector<double>& x) {
    const double p = std::tanh(x[0]);
    const double q = std::tanh(x[1]);
    const double k = dc * (1 - p) / (1 - q);
    return Stage{k, -k * q, 0, -p, 0};
  };
  auto cost = [&](const std::vector<double>& x) {
    const Stage st = design(x);
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) {
      const double d = toDb(stageMagnitude(st, freqs[i], fs)) - target[i];
      sum += d * d;
    }
    // The level at topHz is the shelf's top as the band measures it: held.
    const double top = toDb(stageMagnitude(st, topHz, fs)) - target[kPoints - 1];
    return sum + 1000 * top * top;
  };
  const std::vector<double> from = {std::atanh(-start.a1), std::atanh(-start.b1 / start.b0)};
  const std::vector<double> best = nelderMead(cost, from, {0.01, 0.01}, 300);
  return cost(best) < cost(from) ? design(best) : start;
}

Stage matchedIdentity(const AnalogSection& s, double fs) {
  Stage st;
  matchedPoles(s, fs, st.a1, st.a2);
  st.b0 = 1;
  st.b1 = st.a1;
  st.b2 = st.a2;
  return st;
}

bool stageStable(const Stage& st) {
  // Stability triangle of z^2 + a1 z + a2.
  return std::fabs(st.a2) < 1 && std::fabs(st.a1) < 1 + st.a2;
}

}  // namespace quillet::design
