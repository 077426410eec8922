/*
 * Recognises one plug-in by its unique ID and words what is known about its sample rates. For any
 * other plug-in both functions return an empty text, which callers must read as nothing to report.
 */
#include "tools/quillet/rate_support.h"

#include <cstdio>

#include "engine/served_rates.h"
#include "model/plugin_identity.h"

namespace quillet_cli {

std::string unsupportedRateMessage(const PluginHost& host, double sampleRate) {
  if (host.effect()->uniqueID != quillet::kModelQuilletUniqueId) return std::string();
  if (quillet::servedRateIndex(sampleRate) != quillet::kRateUnsupported) return std::string();
  const std::string rates = quillet::servedRatesInWords();
  // The last " and " of the list becomes " or " for the advice.
  std::string alternatives = rates;
  const size_t lastAnd = alternatives.rfind(" and ");
  // 5 is the length of " and ": "A, B and C" becomes "A, B or C". A list without it stays as it
  // is.
  if (lastAnd != std::string::npos) alternatives.replace(lastAnd, 5, " or ");
  char text[400];
  // snprintf cuts a longer message to fit the buffer.
  std::snprintf(text, sizeof text,
                "Model Quillet EQ filters at %s Hz only: at %g Hz its EQ (HP, LP and the four "
                "bands) is inactive and only Output, Phase and Power act. Resample the input to %s "
                "Hz to hear the EQ.",
                rates.c_str(), sampleRate, alternatives.c_str());
  return text;
}

std::string servedRatesText(const PluginHost& host) {
  if (host.effect()->uniqueID != quillet::kModelQuilletUniqueId) return std::string();
  return quillet::servedRatesInWords() + " Hz (at other rates the EQ is inactive)";
}

}  // namespace quillet_cli
