// Model Quillet EQ's response computed from its coefficient tables, by the
// same function the LV2 edition's inline display draws with: the hosted
// instance's parameter values handed to a model of our own, which is never
// run. quillet response prints and draws this curve, and measures through
// the plug-in as a check of it.
#pragma once

#include "tools/quillet/plugin_host.h"
#include "tools/quillet/response_measure.h"

namespace quillet_cli {

// For Model Quillet EQ, replaces the measured curve by the computed one at
// the same frequencies, after a warning when the two differ by more than
// 0.1 dB from 20 Hz to 20 kHz (where the response is above -60 dB). Any other
// plug-in keeps its measured curve.
void useTablesResponse(const PluginHost& host, double sampleRate, ResponseCurve& curve);

}  // namespace quillet_cli
