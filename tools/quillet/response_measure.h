// Magnitude response of a plug-in setting, measured through the plug-in: a
// lead-in of silence lets its controls settle (and lets a plug-in with a
// sleep state fall asleep), then one impulse, 65536 samples of the answer,
// and their spectrum.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/quillet/output_file.h"
#include "tools/quillet/plugin_host.h"
#include "tools/quillet/plugin_settings.h"

namespace quillet_cli {

constexpr int kResponseLength = 65536;
constexpr double kLeadInSeconds = 0.5;

struct ResponseCurve {
  std::string label;
  std::vector<double> db;  // bins 0..kResponseLength/2, bin k at k * rate / kResponseLength
};

// Applies the settings to the host's current instance, then measures the
// left output for an impulse into every input. False with a message.
bool measureResponse(PluginHost& host, const SettingsGroup& group, double sampleRate, int32_t blockSize,
                     ResponseCurve& curve, std::string& error);

// Write into an output created by the caller, who commits it once every
// output of the command is written.
bool writeResponseCsv(OutputFile& file, const std::vector<ResponseCurve>& curves, double sampleRate,
                      std::string& error);
bool drawResponsePng(OutputFile& file, const std::vector<ResponseCurve>& curves, double sampleRate,
                     const std::string& title, std::string& error);
// dB of every curve at a few frequencies from 20 Hz to 20 kHz.
void printResponseTable(std::FILE* out, const std::vector<ResponseCurve>& curves, double sampleRate);

}  // namespace quillet_cli
