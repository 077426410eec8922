// Sample rates at which a plug-in's processing is known to be complete. The
// VST 2 interface has no question for it, so quillet knows it for Model
// Quillet EQ only, whose filters come from tables for the served rates
// (engine/served_rates.h).
#pragma once

#include <string>

#include "tools/quillet/plugin_host.h"

namespace quillet_cli {

// Empty when the rate is served (or nothing is known about the plug-in),
// else a message for the user.
std::string unsupportedRateMessage(const PluginHost& host, double sampleRate);
// The rates at which the plug-in's processing is complete, as a text; empty
// when nothing is known about the plug-in.
std::string servedRatesText(const PluginHost& host);

}  // namespace quillet_cli
