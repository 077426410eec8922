// Analogue models of the four gain bands, and how the tables are made from them.
//
// Common to all bands
// - Reciprocal boost and cut. Every band network N(s, g) / D(s) boosts by
//   raising the damping (or the level) of its zeros while its poles stay
//   where they are; the cut of the same depth is the exact reciprocal
//   D(s) / N(s, g), its zeros fixed and its poles moving. The digital sets
//   keep that: a cut is the digital boost of the same depth turned upside
//   down, stage for stage (poles and zeros swapped, the gain moved into
//   stage 1), so laid over its boost it is the exact mirror image at every
//   frequency, even where the boost's image was refined near Nyquist. At the
//   flat setting N = D, and every stage is stored in the exact flat form
//   (1, a1, a2, a1, a2), the poles of the network still in place; the HF sets
//   there are exactly -1.
// - Gain law. The gain parameter g of each set is solved (secant iteration)
//   so that the band's largest deviation from its base response between
//   20 Hz and 20 kHz equals the actual gain of the hardware at that knob
//   setting: a monotone cubic through the row of the actual-gain table
//   (knob dB = (v - 0.5) x 20), less the row's centre value (0.18 dB on the
//   mid bands, which is their base response). Where a held boost or cut and
//   the end of its row measure the same thing but differ by more than 0.1 dB,
//   that side of the law is scaled so that the full setting lands halfway
//   between the two (aimHalfway): HF 15 kHz shelf boost +16.8 against 16.63;
//   LF 33 and 56 Hz peaks +16.6 against 16.89 and 16.82; LF 66 Hz shelf
//   +17.8 / -18.0 against 17.66. Cut and boost of one position may thus have
//   different depths; each cut is still the reciprocal of a boost of its own
//   depth.
// - Gain-dependent bandwidth. With fixed poles the -3 dB width below the top
//   narrows as the boost grows (and likewise for cuts): a small boost is a
//   broad lift, a full boost a defined peak, as on the hardware.
// - Digital mapping. Band sections are magnitude-matched (Vicanek 2016):
//   poles by the matched-z mapping, numerator matching the analogue squared
//   magnitude at DC, at the section's frequency and at Nyquist. Where that
//   image still strays by 0.01 dB or more (broad peaks and shelves above a
//   few kHz), it is refined by a least-squares fit of the magnitude in dB over
//   20 Hz .. 16.5 kHz, a range both rates can follow (filter_math.cpp,
//   fittedMatched): pole frequency, damping and the level at Nyquist move,
//   with the slope at a peak's centre held so that its top stays in place.
// - One unit at two rates. The networks and the gain of every set are fitted
//   at 44100 Hz, where the hardware's figures were taken; the 48000 Hz tables
//   digitise the same networks at the same gains. The HF shelves, whose top
//   lies at the edge of the audio band, instead follow the 44100 Hz image up
//   to 20 kHz (followFirstOrder), so both rates read the same top.
// - Stage 1 carries the overall gain and the inversion of every set; later
//   stages have b0 = 1. Unused stages are (1, 0, 0, 0, 0).
//
// HF (2 stages). Shelf: first-order high shelf, boost (P s + wp) / (s + wp),
//   P the plateau gain; its pole frequency is fitted per position so that
//   the full boost is 3 dB below its top (20 Hz .. 20 kHz) at the hardware's
//   frequency (9.7, 6.8, 5.2, 3.7, 2.6 kHz: poles near 15.7, 8.3, 5.8, 3.9,
//   2.7 kHz; the 9.7 kHz shelf never reaches its plateau inside the audio
//   band). Stage 1, stage 2 unused. Bell: second-order peak,
//   boost (s^2 + s w g/Q + w^2) / (s^2 + s w/Q + w^2), Q = 0.68 (the mid bands'
//   normal Q), at the hardware's peak frequency. Stage 2, stage 1 unused.
//   No form change anywhere: the HF table has no flagged boundary.
// HM, LM (4 stages). Stages 1-2: the mid-band base network, the exact
//   inverse-bilinear image of the hardware's HM position-0 row: a second-order
//   high-pass (poles 0.22 Hz, Q 0.42) with a gain of 1.0207 (+0.178 dB) and a
//   first-order step (zero 0.98 Hz, pole 2.08 Hz); at 44100 Hz the row itself,
//   at 48000 Hz its bilinear image. Band: the reciprocal peak above, Q from the
//   hardware's -3 dB edges of the full HM boost at 1.48 kHz (0.72 .. 3.07 kHz:
//   Q = 0.682; 1.14 .. 1.94 kHz: Q = 1.884), the same Q at every frequency and
//   for LM. A cut sits in stage 3 and a boost in stage 4, so the cascade
//   attenuates before it amplifies; the two forms meet at the flat point with
//   equal responses but different stages, and that boundary (32) is flagged in
//   every active position.
// LF (6 stages). Stages 1-2: the LF base network, the inverse-bilinear image
//   of the LF position-0 row (second-order high-pass with poles near 0.31 Hz,
//   Q 0.32, a first-order step 0.79 / 1.53 Hz; within 0.02 dB of flat above
//   20 Hz). Peak: the reciprocal peak, Q = 0.68, in stage 3. Shelf: a low shelf
//   whose boost region closes again at the bottom, two second-order parts in
//   stages 3 and 4: (s^2 + s sqrt(g) w1/Q1 + g w1^2) / (s^2 + s w1/Q1 + w1^2)
//   times (s^2 + s w2/Q2 + w2^2) / (s^2 + s sqrt(g) w2/Q2 + g w2^2), Q1 = 0.707,
//   so the boost rises below w1, tops out between 14 and 46 Hz and returns to
//   0 dB towards DC. w1, w2 and Q2 are fitted per position (Nelder-Mead) to
//   the hardware's 3 dB frequency, its largest boost and the actual-gain end
//   point (w1 = 73, 71, 138, 245, 446 Hz; w2 near 5.5-6.6 Hz, Q2 1.0-1.5).
//   Where the top lies below 20 Hz (41 Hz shelf) the row (read from 20 Hz)
//   and the held figures (the whole top) are different readings; the held
//   +17.6 / -17.9 cannot both hold on a mirrored pair and the top is aimed
//   at their mean depth, 17.75 dB.
//   Stages 5 and 6 unused.
#include "tools/designer/band_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "tools/designer/measure.h"
#include "tools/designer/nelder_mead.h"

namespace quillet::design {

namespace {

constexpr double kTwoPi = 2 * kPi;

// Base networks as stored for 44100 Hz (position 0, cell 0, left end, with
// the inversion of stage 1 taken out). Their analogue models are the exact
// inverse-bilinear images of these stages.
constexpr Stage kMidBase44100[2] = {
    {1.0207149483165334, -2.041429896633074, 1.0207149483165405, -1.999925415387704, 0.9999254163897212},
    {1.0, -0.9998597764556365, 0.0, -0.9997032610354935, 0.0},
};
constexpr Stage kLfBase44100[2] = {
    {0.9998229375936508, -1.9997584131954196, 0.9999354756017685, -1.9998636139586337, 0.9998636158612895},
    {1.0, -0.99988745476045, 0.0, -0.9997826601956908, 0.0},
};

// Pole Q of the mid bands' resonant network, normal and high Q: chosen so
// that the full boost of HM at 1.48 kHz has the hardware's -3 dB edges.
double midPoleQ(bool highQ, double boostDb) {
  const WidthFigures w = hmWidth(highQ);
  // |H|^2 = ((1-u^2)^2 + (g u/Q)^2) / ((1-u^2)^2 + (u/Q)^2) equals g^2/2 where
  // ((1/u - u) Q)^2 = g^2 / (g^2 - 2); the edges lie at u and 1/u.
  const double g2 = std::pow(10.0, boostDb / 10);
  const double x = g2 / (g2 - 2);
  const double u = std::sqrt(w.highHz / w.lowHz);
  return std::sqrt(x) / (u - 1 / u);
}

// Peak: (s^2 + s w g/Q + w^2) / (s^2 + s w/Q + w^2), the poles fixed and the
// zeros' damping raised with the boost g >= 1.
AnalogSection peakSection(double hz, double q, double gain) {
  const double w = kTwoPi * hz;
  return AnalogSection{1, w * gain / q, w * w, 1, w / q, w * w};
}

// First-order high shelf: (P s + wp) / (s + wp), the pole fixed and the zero
// at wp / P for the boost P >= 1.
AnalogSection highShelfSection(double hz, double gain) {
  const double w = kTwoPi * hz;
  return AnalogSection{0, gain, w, 0, 1, w};
}

// LF shelf as two second-order parts, for a boost g >= 1. Upper part: a low
// shelf with fixed poles at w1 and zeros at sqrt(g) w1, (s^2 + s sqrt(g) w1/Q1
// + g w1^2) / (s^2 + s w1/Q1 + w1^2). Lower part: the boost region closes again
// below w2, (s^2 + s w2/Q2 + w2^2) / (s^2 + s sqrt(g) w2/Q2 + g w2^2).
std::array<AnalogSection, 2> lowShelfSections(const PositionModel& m, double gain) {
  const double r = std::sqrt(gain);
  const double w1 = kTwoPi * m.hz;
  const double w2 = kTwoPi * m.lowHz;
  const AnalogSection upper{1, r * w1 / m.q, gain * w1 * w1, 1, w1 / m.q, w1 * w1};
  const AnalogSection lower{1, w2 / m.lowQ, w2 * w2, 1, r * w2 / m.lowQ, gain * w2 * w2};
  return {upper, lower};
}

// The digital stage turned upside down: 1 / H(z), its poles the stage's zeros.
// The stage's zeros lie inside the unit circle (the matched numerators are
// minimum-phase), so the inverse is stable.
Stage inverse(const Stage& st) {
  return Stage{1 / st.b0, st.a1 / st.b0, st.a2 / st.b0, st.b1 / st.b0, st.b2 / st.b0};
}

Stage digitize(const AnalogSection& s, double fs, double matchHz, bool flat) {
  return flat ? matchedIdentity(s, fs) : matched(s, fs, matchHz);
}

}  // namespace

BandDesigner::BandDesigner(Band band, double fs) : band_(band), fs_(fs) {
  const BandLayout& layout = bandLayout(band);
  if (band != Band::HF) {
    const Stage* rows = band == Band::LF ? kLfBase44100 : kMidBase44100;
    for (int i = 0; i < 2; ++i) {
      base_.push_back(fs == 44100 ? rows[i] : bilinear(inverseBilinear(rows[i], 44100), fs));
    }
  }
  if (fs != 44100) {
    // One unit at both rates: the hardware's figures are those of 44100 Hz,
    // so the analogue networks and the gain of every set are fitted there,
    // and this rate digitises the same networks at the same gains.
    reference_ = std::make_shared<const BandDesigner>(band, 44100);
    models_ = reference_->models_;
    return;
  }
  models_.resize(layout.positions);
  for (int p = 1; p < layout.positions; ++p) {
    const HeldFigures held = heldFigures(band, p);
    const bool bit = (p + 1) % 2 == 1;
    PositionModel& m = models_[p];
    m.hz = held.freqHz;
    if (band == Band::HF && !bit) {
      m.kind = ModelKind::HighShelf;
    } else if (band == Band::LF && bit) {
      m.kind = ModelKind::LowShelf;
      m.q = std::sqrt(0.5);
      m.lowQ = 1.0;
    } else {
      m.kind = ModelKind::Peak;
      const bool highQ = (band == Band::HM || band == Band::LM) && bit;
      m.q = midPoleQ(highQ, highQ ? 18.95 - 0.18 : 11.78 - 0.18);
    }
    if (m.kind != ModelKind::LowShelf) aimHalfway(p, m.hz);
    if (m.kind == ModelKind::HighShelf) fitHighShelf(p);
    if (m.kind == ModelKind::LowShelf) fitLowShelf(p);
  }
}

double BandDesigner::targetDeviationDb(int position, double v) const {
  if (position == 0 || v == 0.5) return 0;
  const double centre = gainLawDb(band_, position, 0.5);
  const double d = gainLawDb(band_, position, v) - centre;
  const PositionModel& m = models_[position];
  return d * (v > 0.5 ? m.boostScale : m.cutScale);
}

StageList BandDesigner::bandStages(int position, double gain, Form form) const {
  const PositionModel& m = models_[position];
  const bool flat = gain == 1.0;
  const bool mid = band_ == Band::HM || band_ == Band::LM;
  const Stage unity;
  if (gain < 1 || (flat && form == Form::Cut && mid)) {
    // A cut is the digital boost of the same size turned upside down, stage
    // for stage, so that laid over the boost it is its exact mirror image at
    // every frequency and at both rates. On the mid bands the cut sits in
    // stage 3 (the boost in stage 4), so the cascade attenuates before it
    // amplifies.
    StageList st = bandStages(position, 1 / gain, Form::Boost);
    for (Stage& s : st) s = inverse(s);
    if (mid) std::swap(st[0], st[1]);
    return st;
  }
  switch (m.kind) {
    case ModelKind::Out:
      break;
    case ModelKind::Peak: {
      const AnalogSection a = peakSection(m.hz, m.q, gain);
      const Stage st = flat ? matchedIdentity(a, fs_) : fittedMatched(a, fs_, m.hz);
      if (band_ == Band::HF) return {unity, st};
      if (band_ == Band::LF) return {st, unity, unity, unity};
      return {unity, st};
    }
    case ModelKind::HighShelf: {
      const AnalogSection a = highShelfSection(m.hz, gain);
      if (flat) return {matchedIdentity(a, fs_), unity};
      const Stage st = fittedMatched(a, fs_, 0);
      if (!reference_) return {st, unity};
      // The shelf's top lies at the edge of the audio band, where the
      // 44100 Hz image can no longer follow the analogue rise: here the set
      // follows that image up to 20 kHz, so both rates measure alike.
      const Stage ref = reference_->bandStages(position, gain, form)[0];
      return {followFirstOrder(ref, 44100, st, fs_, kLawHiHz), unity};
    }
    case ModelKind::LowShelf: {
      const auto parts = lowShelfSections(m, gain);
      return {digitize(parts[0], fs_, m.hz, flat), digitize(parts[1], fs_, m.lowHz * std::sqrt(gain), flat),
              unity, unity};
    }
  }
  const int count = bandLayout(band_).stages - static_cast<int>(base_.size());
  return StageList(count, unity);
}

StageList BandDesigner::finish(const StageList& bandPart) const {
  StageList all = base_;
  all.insert(all.end(), bandPart.begin(), bandPart.end());
  // Stage 1 carries the overall gain and the inversion; later stages b0 = 1.
  double gain = 1;
  for (size_t i = 1; i < all.size(); ++i) {
    Stage& st = all[i];
    if (st.b0 != 1.0) {
      gain *= st.b0;
      st.b1 /= st.b0;
      st.b2 /= st.b0;
      st.b0 = 1.0;
    }
  }
  // 0 - x rather than -x, so that zero coefficients stay +0.
  all[0].b0 = 0.0 - all[0].b0 * gain;
  all[0].b1 = 0.0 - all[0].b1 * gain;
  all[0].b2 = 0.0 - all[0].b2 * gain;
  return all;
}

double BandDesigner::solveGain(int position, double targetDb, Form form) const {
  if (reference_) return reference_->solveGain(position, targetDb, form);
  if (targetDb == 0) return 1;
  const int sign = targetDb > 0 ? 1 : -1;
  auto measured = [&](double gainDb) {
    const StageList st = bandStages(position, std::pow(10.0, gainDb / 20), form);
    const StageList none;
    return findExtreme(Relative{st, none, fs_}, kLawLoHz, kLawHiHz, sign).db - targetDb;
  };
  // Secant iteration on the gain in dB.
  double x0 = targetDb;
  double f0 = measured(x0);
  double x1 = x0 - f0;
  double f1 = measured(x1);
  for (int it = 0; it < 40 && std::fabs(f1) > 1e-9 && f1 != f0; ++it) {
    const double x2 = x1 - f1 * (x1 - x0) / (f1 - f0);
    x0 = x1;
    f0 = f1;
    x1 = x2;
    f1 = measured(x1);
  }
  return std::pow(10.0, x1 / 20);
}

StageList BandDesigner::tableSet(int position, double v, Form form) const {
  const double target = targetDeviationDb(position, v);
  const double gain = solveGain(position, target, form);
  return finish(bandStages(position, gain, form));
}

void BandDesigner::fitHighShelf(int position) {
  PositionModel& m = models_[position];
  const HeldFigures held = heldFigures(band_, position);
  const double target = targetDeviationDb(position, 1.0);
  auto corner = [&](double poleHz) {
    m.hz = poleHz;
    const StageList st = bandStages(position, solveGain(position, target, Form::Boost), Form::Boost);
    const StageList none;
    const Relative rel{st, none, fs_};
    const Extreme top = findExtreme(rel, 10, kLawHiHz, 1);
    return findCrossing(rel, top.hz, 10, top.db - 3);
  };
  double lo = std::log(held.freqHz / 4), hi = std::log(held.freqHz * 4);
  for (int it = 0; it < 50; ++it) {
    const double mid = (lo + hi) / 2;
    if (corner(std::exp(mid)) < held.freqHz) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  m.hz = std::exp((lo + hi) / 2);
}

void BandDesigner::fitLowShelf(int position) {
  PositionModel& m = models_[position];
  const HeldFigures held = heldFigures(band_, position);
  const double heldTop = (held.boostDb - held.cutDb) / 2;
  double top = 0, topHz = 0;
  auto cost = [&](const std::vector<double>& p) {
    const double target = targetDeviationDb(position, 1.0);
    m.hz = std::exp(p[0]);
    m.lowHz = std::exp(p[1]);
    m.lowQ = std::exp(p[2]);
    const StageList st = bandStages(position, solveGain(position, target, Form::Boost), Form::Boost);
    const StageList none;
    const Relative rel{st, none, fs_};
    const Extreme e = findExtreme(rel, 2, kLawHiHz, 1);
    top = e.db;
    topHz = e.hz;
    const double corner = findCrossing(rel, e.hz, kLawHiHz, e.db - 3);
    double c = 0;
    const double r1 = corner > 0 ? std::log(corner / held.freqHz) / 0.01 : 100;
    const double r2 = (e.db - heldTop) / 0.05;
    c += r1 * r1 + r2 * r2;
    if (e.hz < 14) c += std::pow(std::log(14 / e.hz) / 0.01, 2);
    if (e.hz > 46) c += std::pow(std::log(e.hz / 46) / 0.01, 2);
    c += std::pow(std::log(e.hz / 25.4), 2) + std::pow(p[2], 2);
    return c;
  };
  std::vector<double> best = nelderMead(cost, {std::log(held.freqHz), std::log(15.0), 0.0}, {0.2, 0.2, 0.2}, 400);
  cost(best);
  // Where the largest boost lies inside the audio band, the knob law's end
  // point and the measured boost and cut are the same figures.
  if (topHz >= kLawLoHz) {
    aimHalfway(position, topHz);
    best = nelderMead(cost, best, {0.05, 0.05, 0.05}, 200);
    cost(best);
  }
}

void BandDesigner::aimHalfway(int position, double topHz) {
  PositionModel& m = models_[position];
  const HeldFigures held = heldFigures(band_, position);
  const double centre = actualGainDb(band_, position, 10);
  const double baseDb = base_.empty() ? 0 : cascadeDb(base_, topHz, fs_);
  const double boostEnd = actualGainDb(band_, position, 20);
  const double cutEnd = actualGainDb(band_, position, 0);
  // Beyond a tenth of a decibel (the held figures are rounded to 0.1 dB),
  // the two disagree.
  if (std::fabs(held.boostDb - boostEnd) > 0.1) {
    m.boostScale = ((held.boostDb + boostEnd) / 2 - baseDb) / (boostEnd - centre);
  }
  if (std::fabs(held.cutDb - cutEnd) > 0.1) {
    m.cutScale = ((held.cutDb + cutEnd) / 2 - baseDb) / (cutEnd - centre);
  }
}

}  // namespace quillet::design
