/*
 * Computes a response from a model built in this process and puts it in place of the measured one.
 * The hosted plug-in must first match the model by identifier and parameter count; otherwise the
 * measured curve stays as it is. Parameter values go from the host into the model, the model fills
 * the decibels for the same bins, and the two curves are compared before the measured one is
 * overwritten. A mismatch is only reported: the computed curve is used all the same.
 */
#include "tools/quillet/response_tables.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "shell/plugin.h"
#include "tools/quillet/commands.h"

namespace quillet_cli {

namespace {

// May have overwritten curve.db even when it returns false, so it is given a copy that can be
// thrown away.
bool computeResponse(const PluginHost& host, double sampleRate, ResponseCurve& curve) {
  const std::unique_ptr<mpc::Plugin> model(mpc::createPlugin());
  if (host.effect() == nullptr || host.effect()->uniqueID != model->uniqueId ||
      host.effect()->numParams != model->numParameters()) {
    return false;
  }
  model->sampleRate = sampleRate;
  for (int i = 0; i < model->numParameters(); ++i) model->setParameterNormalised(i, host.getParameter(i));
  // 32769 frequencies from 0 to half the rate, the same bins as the measurement, so the curves
  // compare index by index.
  std::vector<double> frequencies(kResponseLength / 2 + 1);
  for (size_t k = 0; k < frequencies.size(); ++k) frequencies[k] = static_cast<double>(k) * sampleRate / kResponseLength;
  curve.db.assign(frequencies.size(), 0.0);
  return model->magnitudeResponse(frequencies.data(), curve.db.data(), static_cast<int>(frequencies.size()), true);
}

std::string compareResponses(const ResponseCurve& computed, const ResponseCurve& measured, double sampleRate) {
  double worst = 0.0;
  size_t worstBin = 0;
  for (size_t k = 1; k < computed.db.size() && k < measured.db.size(); ++k) {
    const double hz = static_cast<double>(k) * sampleRate / kResponseLength;
    // Far down in a notch a tiny difference in amplitude becomes many decibels, so bins computed
    // below -60 dB are not judged.
    if (hz < 20.0 || hz > 20000.0 || hz >= sampleRate / 2.0 || computed.db[k] < -60.0) continue;
    const double difference = std::fabs(computed.db[k] - measured.db[k]);
    if (difference > worst) {
      worst = difference;
      worstBin = k;
    }
  }
  // An empty text means agreement. Otherwise the single worst bin is named: bin 1365 at 48000 Hz
  // appears as 1000 Hz.
  if (worst <= 0.1) return std::string();
  char text[300];
  std::snprintf(text, sizeof text,
                "%s: the response measured through the plug-in differs from its tables' by %.2f dB at %.0f Hz "
                "(is the plug-in another build than this quillet?)",
                computed.label.c_str(), worst, static_cast<double>(worstBin) * sampleRate / kResponseLength);
  return text;
}

}  // namespace

void useTablesResponse(const PluginHost& host, double sampleRate, ResponseCurve& curve) {
  // The copy brings the label along, and the measured values stay at hand for the comparison.
  ResponseCurve computed = curve;
  if (!computeResponse(host, sampleRate, computed)) return;
  const std::string difference = compareResponses(computed, curve, sampleRate);
  if (!difference.empty()) report("warning: " + difference);
  curve = computed;
}

}  // namespace quillet_cli
