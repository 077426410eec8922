#include "tools/quillet/rate_support.h"

#include <cmath>
#include <cstdio>

namespace quillet_cli {
namespace {

constexpr int32_t kModelQuilletId = 0x516C5678;  // 'QlVx'

}  // namespace

std::string unsupportedRateMessage(const PluginHost& host, double sampleRate) {
  if (host.effect()->uniqueID != kModelQuilletId) return std::string();
  // The engine takes a rate less than half a hertz from one of its table sets.
  if (std::fabs(sampleRate - 44100.0) < 0.5 || std::fabs(sampleRate - 48000.0) < 0.5) return std::string();
  char text[400];
  std::snprintf(text, sizeof text,
                "Model Quillet EQ filters at 44100 and 48000 Hz only: at %g Hz its EQ (HP, LP and the four "
                "bands) is inactive and only Output, Phase and Power act. Resample the input to 44100 or "
                "48000 Hz to hear the EQ.",
                sampleRate);
  return text;
}

std::string servedRatesText(const PluginHost& host) {
  if (host.effect()->uniqueID != kModelQuilletId) return std::string();
  return "44100 and 48000 Hz (at other rates the EQ is inactive)";
}

}  // namespace quillet_cli
