/*
 * Turns a plug-in setting into a curve of decibels per frequency bin, and curves into a CSV file,
 * a plot or a console table. measureResponse fills a curve's label and its bins; the three output
 * functions only read them, and must be given the sample rate of the measurement, because a curve
 * stores no frequencies. They turn bin k into hertz as k * rate / kResponseLength, or back again
 * for the table. The writers fill files that the caller has already created and leave the commit
 * to it.
 */
#include "tools/quillet/response_measure.h"

#include <algorithm>
#include <cmath>

#if QUILLET_HAVE_PLOT
#include "tools/plot/line_plot.h"
#endif
#include "tools/quillet/block_renderer.h"
#include "tools/quillet/fft.h"

namespace quillet_cli {
namespace {

constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;

// Quotes the whole label and doubles the quotes inside it, so a label with commas stays one
// column: a "b", c becomes "a ""b"", c".
std::string csvField(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// On true the instance is stopped but keeps its settings, which a caller can still read back. Both
// failures come before host.start, so neither leaves the plug-in running.
bool measureResponse(PluginHost& host, const SettingsGroup& group, double sampleRate, int32_t blockSize,
                     ResponseCurve& curve, std::string& error) {
  if (!group.automations.empty()) {
    error = "a response is measured at fixed settings: --automate belongs to render";
    return false;
  }
  if (!applySettings(host, group, error)) return false;
  SettingsGroup shown = group;  // the program by its name, however it was given
  // Asked only after applySettings, when the host's current program is the one the group chose.
  if (!shown.program.empty()) shown.program = host.programName(static_cast<int32_t>(host.dispatch(effGetProgram)));
  curve.label = shown.label();
  host.start(sampleRate, blockSize);
  BlockRenderer renderer(host, 1, blockSize);
  // The lead-in rounds up to whole samples, 22050 at 44100 Hz. Its output is dropped, but the same
  // renderer goes on to the impulse without a stop, so the plug-in meets the impulse in its
  // settled state.
  const auto leadIn = static_cast<size_t>(std::ceil(kLeadInSeconds * sampleRate));
  renderer.processAll(std::vector<float>(leadIn, 0.0f));
  std::vector<float> impulse(kResponseLength, 0.0f);
  // A single sample of 1 has a flat spectrum of 0 dB, so the spectrum of the answer is the
  // response itself, with nothing to divide out.
  impulse[0] = 1.0f;
  const std::vector<float> answer = renderer.processAll(impulse);
  host.stop();
  curve.db = magnitudeDb(answer);
  return true;
}

bool writeResponseCsv(OutputFile& file, const std::vector<ResponseCurve>& curves, double sampleRate,
                      std::string& error) {
  std::string text = "frequency_hz";
  for (const ResponseCurve& curve : curves) text += "," + csvField(curve.label);
  text += "\n";
  char number[48];
  // Bin 0 is left out, so the rows run from bin 1 to bin 32768, which is half the sample rate. At
  // 48000 Hz the first row reads 0.7324.
  for (size_t k = 1; k <= kResponseLength / 2; ++k) {
    std::snprintf(number, sizeof number, "%.4f", static_cast<double>(k) * sampleRate / kResponseLength);
    text += number;
    for (const ResponseCurve& curve : curves) {
      std::snprintf(number, sizeof number, ",%.4f", curve.db[k]);
      text += number;
    }
    text += "\n";
  }
  return file.write(text.data(), text.size(), error);
}

bool drawResponsePng(OutputFile& file, const std::vector<ResponseCurve>& curves, double sampleRate,
                     const std::string& title, std::string& error) {
#if !QUILLET_HAVE_PLOT
  (void)curves, (void)sampleRate, (void)title;
  error = "this quillet was built without cairo and draws no plots; " + file.path() + " not written";
  return false;
#else
  const double top = std::min(kHighestHz, sampleRate / 2.0);
  // Both extremes start at 0, so the 0 dB line stays inside the plot even for a curve that lies
  // wholly above or below it.
  double lowest = 0.0, highest = 0.0;
  quillet::plot::LinePlot plot(1200, 700);
  plot.setTitle(title);
  plot.setXRange(kLowestHz, top);
  plot.setAxisLabels("Hz", "dB");
  for (size_t i = 0; i < curves.size(); ++i) {
    quillet::plot::Curve line;
    line.colour = quillet::plot::seriesColour(static_cast<int>(i));
    for (size_t k = 1; k < curves[i].db.size(); ++k) {
      const double hz = static_cast<double>(k) * sampleRate / kResponseLength;
      // Points a little beyond the edges, from 18 Hz up to 21000 Hz when top is 20000, are kept so
      // that the line reaches the border; they do not count towards the vertical range below.
      if (hz < kLowestHz * 0.9 || hz > top * 1.05) continue;
      line.x.push_back(hz);
      line.y.push_back(curves[i].db[k]);
      if (hz >= kLowestHz && hz <= top) {
        lowest = std::min(lowest, curves[i].db[k]);
        highest = std::max(highest, curves[i].db[k]);
      }
    }
    // Long settings lists would squeeze the plot: the CSV keeps the whole label.
    std::string label = curves[i].label;
    if (label.size() > 40) label = label.substr(0, 37) + "...";
    plot.addLegend(label, line.colour);
    plot.addCurve(std::move(line));
  }
  // Whole 6 dB steps around everything between 20 Hz and 20 kHz, at least
  // +-12 dB, and no deeper than -48 dB so that steep filters keep the
  // interesting part readable.
  double bottom = std::max(-48.0, std::floor(lowest / 6.0) * 6.0);
  // With extremes of -20.5 and 3 dB the steps give -24 and 6, and the minimum then lifts the
  // ceiling to 12. A lowest point of -100 dB stops at -48; with a ceiling of 12 the span is 60, so
  // 12 is passed below instead of 6.
  double ceiling = std::ceil(highest / 6.0) * 6.0;
  bottom = std::min(bottom, -12.0);
  ceiling = std::max(ceiling, 12.0);
  plot.setYRange(bottom, ceiling, ceiling - bottom > 48.0 ? 12.0 : 6.0);
  std::vector<unsigned char> png;
  if (!plot.encodePng(png)) {
    error = "cannot draw " + file.path();
    return false;
  }
  return file.write(png.data(), png.size(), error);
#endif
}

void printResponseTable(std::FILE* out, const std::vector<ResponseCurve>& curves, double sampleRate) {
  const double frequencies[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 20000};
  std::fprintf(out, "%-28s", "dB at Hz");
  for (double hz : frequencies) {
    // The rows skip by the exact opposite of this test, which keeps values under their headings.
    // At 32000 Hz the 20000 column is missing from both.
    if (hz < sampleRate / 2.0) std::fprintf(out, " %7g", hz);
  }
  std::fprintf(out, "\n");
  for (const ResponseCurve& curve : curves) {
    std::string label = curve.label.substr(0, 28);
    std::fprintf(out, "%-28s", label.c_str());
    for (double hz : frequencies) {
      if (hz >= sampleRate / 2.0) continue;
      // The nearest bin, without interpolation: 1000 Hz at 48000 Hz gives 1365.33, so bin 1365 at
      // 999.76 Hz is printed. Frequencies below half the rate cannot round past the last bin,
      // 32768.
      const auto bin = static_cast<size_t>(std::lround(hz * kResponseLength / sampleRate));
      std::fprintf(out, " %+7.2f", curve.db[bin]);
    }
    std::fprintf(out, "\n");
  }
}

}  // namespace quillet_cli
