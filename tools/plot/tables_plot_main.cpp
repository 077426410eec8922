// quillet-tables-plot: draws the magnitude responses held in the coefficient
// tables. For a gain band, every position at gains full cut, half cut, flat,
// half boost and full boost; for HP and LP, every switch position. With
// --mirror, one gain band's full boost of every position with its full cut
// turned upside down drawn over it, both relative to the band's base
// response: where the cut is the boost's mirror image the two lines coincide.
//
//   quillet-tables-plot SECTION[,SECTION...] RATE OUT.png
//   quillet-tables-plot --mirror BAND RATE OUT.png
//   SECTION: hp, lp, hf, hm, lm, lf;  BAND: hf, hm, lm, lf;  RATE: a served rate
//   (engine/served_rates.h)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/biquad_cascade.h"
#include "engine/gain_axis.h"
#include "engine/section_tables.h"
#include "tools/designer/filter_math.h"
#include "tools/designer/gain_law.h"
#include "tools/plot/line_plot.h"

using namespace quillet;

namespace {

const char* kSectionNames[] = {"hp", "lp", "hf", "hm", "lm", "lf"};

// The coefficients a section plays at position and gain value v, loaded the
// way the engine loads them.
design::StageList setAt(const SectionTables& t, int position, double v) {
  BiquadCascade cascade;
  cascade.position = position;
  cascade.load(t, gridCell(t, v), v);
  design::StageList set(static_cast<size_t>(cascade.stageCount));
  for (int s = 0; s < cascade.stageCount; ++s) {
    const Biquad& q = cascade.stage[s];
    set[static_cast<size_t>(s)] = {q.b0, q.b1, q.b2, q.a1, q.a2};
  }
  return set;
}

plot::Curve responseCurve(const std::vector<double>& freqs, const design::StageList& set, double fs) {
  plot::Curve c;
  c.x.reserve(freqs.size());
  c.y.reserve(freqs.size());
  for (double hz : freqs) {
    c.x.push_back(hz);
    c.y.push_back(design::cascadeDb(set, hz, fs));
  }
  return c;
}

// Deviation of a set from the band's base response, in dB, times sign.
plot::Curve deviationCurve(const std::vector<double>& freqs, const design::StageList& set,
                           const design::StageList& base, double fs, double sign) {
  plot::Curve c;
  for (double hz : freqs) {
    c.x.push_back(hz);
    c.y.push_back(sign * (design::cascadeDb(set, hz, fs) - design::cascadeDb(base, hz, fs)));
  }
  return c;
}

std::string frequencyLabel(double hz) {
  char buf[32];
  if (hz >= 1000) {
    std::snprintf(buf, sizeof buf, "%.3g kHz", hz / 1000);
  } else {
    std::snprintf(buf, sizeof buf, "%.0f Hz", hz);
  }
  return buf;
}

std::string upperName(int id) {
  std::string upper = kSectionNames[id];
  for (char& c : upper) c = static_cast<char>(c - 32);
  return upper;
}

// One entry per frequency switch of a gain band: both positions' figures
// when they differ.
std::string switchLabel(design::Band band, int p) {
  const double a = design::heldFigures(band, p - 1).freqHz;
  const double b = design::heldFigures(band, p).freqHz;
  return a == b ? frequencyLabel(a) : frequencyLabel(a) + " / " + frequencyLabel(b).substr(0, frequencyLabel(b).find(' '));
}

// Full boost of every position, full cut mirrored over it.
void drawMirror(plot::LinePlot& chart, int id, RateIndex rate, double fs, const std::vector<double>& freqs) {
  const SectionTables t = sectionTables(static_cast<SectionId>(id), rate);
  const design::Band band = static_cast<design::Band>(id - 2);
  const design::StageList base = setAt(t, 0, 0.5);
  for (int p = 1; p < t.positions; ++p) {
    const int f = (p + 1) / 2 - 1;
    const bool bit = p % 2 == 0;
    plot::Curve boost = deviationCurve(freqs, setAt(t, p, 1.0), base, fs, 1);
    boost.colour = plot::seriesColour(f);
    boost.width = bit ? 5.0 : 3.0;
    chart.addCurve(boost);
    plot::Curve cut = deviationCurve(freqs, setAt(t, p, 0.0), base, fs, -1);
    cut.colour = plot::Colour{0, 0, 0};
    cut.width = 1.0;
    chart.addCurve(cut);
    if (bit) chart.addLegend(switchLabel(band, p), plot::seriesColour(f));
  }
  const char* thick = band == design::Band::HF ? "thicker: bell" : band == design::Band::LF ? "thicker: shelf" : "thicker: high Q";
  chart.addLegend("", plot::Colour{255, 255, 255});
  chart.addLegend("colour: full boost", plot::Colour{255, 255, 255});
  chart.addLegend(thick, plot::Colour{255, 255, 255});
  chart.addLegend("black: full cut, mirrored", plot::Colour{0, 0, 0});
  chart.setTitle(upperName(id) + " full boost and mirrored full cut at " + std::to_string(static_cast<int>(fs)) +
                 " Hz, relative to the base response");
  chart.setYRange(-3, 24, 3);
}

}  // namespace

int main(int argc, char** argv) {
  const bool mirror = argc == 5 && std::strcmp(argv[1], "--mirror") == 0;
  if (mirror) ++argv;
  if (argc != 4 && !mirror) {
    std::fprintf(stderr, "usage: %s SECTION[,SECTION...] RATE OUT.png\n"
                         "       %s --mirror hf|hm|lm|lf RATE OUT.png\n"
                         "RATE: %s\n", argv[0], argv[0], servedRatesInWords().c_str());
    return 2;
  }
  const double fs = std::atof(argv[2]);
  const RateIndex rate = servedRateIndex(fs);
  if (rate == kRateUnsupported || fs != kServedRates[rate]) {
    std::fprintf(stderr, "rate must be %s\n", servedRatesInWords().c_str());
    return 2;
  }
  std::vector<int> sections;
  std::stringstream list(argv[1]);
  for (std::string item; std::getline(list, item, ',');) {
    int found = -1;
    for (int i = 0; i < kNumSections; ++i) {
      if (item == kSectionNames[i]) found = i;
    }
    if (found < 0) {
      std::fprintf(stderr, "unknown section '%s'\n", item.c_str());
      return 2;
    }
    sections.push_back(found);
  }

  std::vector<double> freqs(400);
  for (size_t i = 0; i < freqs.size(); ++i) freqs[i] = 10 * std::pow(fs / 2 / 10, i / (freqs.size() - 1.0));

  plot::LinePlot chart(1200, 700);
  if (mirror) {
    if (sections.size() != 1 || sections[0] < 2) {
      std::fprintf(stderr, "--mirror draws one gain band: hf, hm, lm or lf\n");
      return 2;
    }
    chart.setXRange(10, fs / 2);
    drawMirror(chart, sections[0], rate, fs, freqs);
    if (!chart.writePng(argv[3])) {
      std::fprintf(stderr, "cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  bool gridded = false;
  std::string title;
  for (int id : sections) {
    const SectionTables t = sectionTables(static_cast<SectionId>(id), rate);
    const std::string upper = upperName(id);
    title += (title.empty() ? "" : " + ") + upper;
    if (t.gridPoints < 2) {
      for (int p = 0; p < t.positions; ++p) {
        plot::Curve c = responseCurve(freqs, setAt(t, p, 0), fs);
        c.colour = plot::seriesColour(p + (id == 1 ? 6 : 0));
        chart.addCurve(c);
        chart.addLegend(upper + " switch " + std::to_string(p + 1), c.colour);
      }
      continue;
    }
    gridded = true;
    const design::Band band = static_cast<design::Band>(id - 2);
    for (int p = 1; p < t.positions; ++p) {
      const int f = (p + 1) / 2 - 1;
      const bool bit = p % 2 == 0;
      for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        plot::Curve c = responseCurve(freqs, setAt(t, p, v), fs);
        c.colour = plot::seriesColour(f);
        c.width = bit ? 2.4 : 1.2;
        chart.addCurve(c);
      }
      if (bit) chart.addLegend(switchLabel(band, p), plot::seriesColour(f));
    }
    const char* thick = band == design::Band::HF ? "thick: bell" : band == design::Band::LF ? "thick: shelf" : "thick: high Q";
    chart.addLegend("", plot::Colour{255, 255, 255});
    chart.addLegend(thick, plot::Colour{255, 255, 255});
  }
  chart.setTitle(title + " responses at " + std::string(argv[2]) + " Hz" +
                 (gridded ? ", gains -10 -5 0 +5 +10 dB" : ""));
  chart.setXRange(10, fs / 2);
  if (gridded) {
    chart.setYRange(-24, 24, 6);
  } else {
    chart.setYRange(-36, 6, 6);
  }
  if (!chart.writePng(argv[3])) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
