// quillet response: magnitude responses of one or more settings, as CSV and PNG.
#include <cstdio>

#include "tools/quillet/commands.h"
#include "tools/quillet/rate_support.h"
#include "tools/quillet/response_measure.h"
#include "tools/quillet/response_tables.h"

namespace quillet_cli {

// Returns 0 once both outputs are committed, 2 when the request itself is refused (file arguments,
// output paths, a setting) and 1 when creating or writing a file, loading the plug-in or reopening
// it fails. An unsupported sample rate only warns, and the measurement goes on.
int runResponse(const CommandLine& line) {
  if (!line.arguments.empty()) {
    report("response takes no file arguments; name its outputs with --csv and --png");
    return 2;
  }
  const std::string csv = line.csvPath.empty() ? "response.csv" : line.csvPath;
  const std::string png = line.pngPath.empty() ? "response.png" : line.pngPath;
  std::string error;
  OutputFile csvFile, pngFile;
  if (!checkOutputs({}, {csv, png}, line.force, error)) {
    report(error);
    return 2;
  }
  // Both outputs are created before the plug-in is loaded, so a path that cannot be written ends
  // the command before the measuring starts.
  if (!csvFile.create(csv, error) || !pngFile.create(png, error)) {
    report(error);
    return 1;
  }
  PluginHost host;
  if (!loadPlugin(line, host)) return 1;
  const std::string rateMessage = unsupportedRateMessage(host, line.sampleRate);
  if (!rateMessage.empty()) report("warning: " + rateMessage);

  std::vector<ResponseCurve> curves;
  for (size_t i = 0; i < line.groups.size(); ++i) {
    // Every curve from a fresh instance, so that no setting leaks into the next.
    if (i > 0 && !host.reopen()) {
      report(host.error());
      return 1;
    }
    ResponseCurve curve;
    if (!measureResponse(host, line.groups[i], line.sampleRate, line.blockSize, curve, error)) {
      report(error);
      return 2;  // a setting as typed is refused
    }
    // Has to run before the next reopen: it reads the parameter values still set in the instance
    // just measured.
    useTablesResponse(host, line.sampleRate, curve);
    curves.push_back(curve);
  }
  char title[200];
  std::snprintf(title, sizeof title, "%s at %g Hz", host.text(effGetEffectName).c_str(), line.sampleRate);
  // The order of this chain matters: both files are written before either is committed, so a
  // failed drawing leaves the CSV uncommitted as well.
  if (!writeResponseCsv(csvFile, curves, line.sampleRate, error) ||
      !drawResponsePng(pngFile, curves, line.sampleRate, title, error) || !csvFile.commit(error) ||
      !pngFile.commit(error)) {
    report(error);
    return 1;
  }
  if (!line.quiet) {
    printResponseTable(stdout, curves, line.sampleRate);
    std::printf("wrote %s and %s\n", csv.c_str(), png.c_str());
  }
  return 0;
}

}  // namespace quillet_cli
