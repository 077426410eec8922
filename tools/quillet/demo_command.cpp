// quillet demo OUTDIR and quillet signal OUT: the demonstration signal, its
// renders through every program and the programs' responses in one picture.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/quillet/audio_file.h"
#include "tools/quillet/block_renderer.h"
#include "tools/quillet/commands.h"
#include "tools/quillet/demo_signal.h"
#include "tools/quillet/output_file.h"
#include "tools/quillet/rate_support.h"
#include "tools/quillet/response_measure.h"

namespace quillet_cli {
namespace {

// "Air & Weight" -> "air-weight": a file name without blanks or signs.
std::string fileNameOf(const std::string& programName, int index) {
  std::string name;
  for (char c : programName) {
    // The cast keeps a negative char from reaching isalnum, which is undefined for it.
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!name.empty() && name.back() != '-') {
      // A run of other characters gives one dash: in "Air & Weight" the first blank adds it, and
      // the "&" and the second blank find it already at the end. A leading sign adds none, as the
      // name is still empty.
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  // A name without a letter or digit ends up empty here, so program 3 called "***" becomes
  // "program-3".
  return name.empty() ? "program-" + std::to_string(index) : name;
}

// Makes the folders along the path one level at a time, parents first, as mkdir makes no parents
// itself. For "out/demo" the passes take "out" and then "out/demo"; the next start, 9, is past the
// size of 8 and ends the loop. A leading slash gives an empty part, which is skipped, and EEXIST
// counts as done.
bool makeDirectory(const std::string& path, std::string& error) {
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + partial + ": " + std::strerror(errno);
      return false;
    }
    start = slash + 1;
  }
  return true;
}

}  // namespace

int runSignal(const CommandLine& line) {
  if (line.arguments.size() != 1) {
    report("signal takes one output file: quillet signal OUT");
    return 2;
  }
  const int rate = static_cast<int>(line.sampleRate);
  std::string error;
  const std::string& outputPath = line.arguments[0];
  if (!checkOutputs({}, {outputPath}, line.force, error)) {
    report(error);
    return 2;
  }
  std::vector<float> signal = makeDemoSignal(rate, line.seconds);
  if (line.channels == 1) {
    // Mixing down in place works because frame i is read from 2i and 2i + 1, which no earlier pass
    // has overwritten: pass 1 reads samples 2 and 3 and writes sample 1.
    for (size_t i = 0; i < signal.size() / 2; ++i) signal[i] = (signal[2 * i] + signal[2 * i + 1]) * 0.5f;
    signal.resize(signal.size() / 2);
  }
  if (!writeAudioFile(outputPath, signal, line.channels, rate, line.format, error)) {
    report(error);
    return 1;
  }
  if (!line.quiet) {
    std::printf("%s: the demonstration signal, %g s, %d channel%s at %d Hz\n", outputPath.c_str(), line.seconds,
                line.channels, line.channels == 1 ? "" : "s", rate);
  }
  return 0;
}

int runDemo(const CommandLine& line) {
  if (line.arguments.size() != 1) {
    report("demo takes the folder to write into: quillet demo OUTDIR");
    return 2;
  }
  // The groups start out as one empty group, so a lone empty group means that no setting was
  // given.
  if (line.groups.size() > 1 || !line.groups.front().empty()) {
    report("demo renders every program of the plug-in; it takes no --program, --set or --automate");
    return 2;
  }
  std::string directory = line.arguments[0];
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  PluginHost host;
  if (!loadPlugin(line, host)) return 1;
  const int rate = static_cast<int>(line.sampleRate);
  const std::string rateMessage = unsupportedRateMessage(host, rate);
  if (!rateMessage.empty()) report("warning: " + rateMessage);

  // Every file this demonstration writes, checked before any is.
  const int32_t programs = host.effect()->numPrograms;
  std::vector<std::string> names;
  // A plug-in without programs still gets one pass, labelled "plug-in defaults".
  for (int32_t p = 0; p < std::max(programs, 1); ++p) names.push_back(programs > 0 ? host.programName(p) : "plug-in defaults");
  const std::string inputPath = directory + "/input.wav";
  const std::string png = directory + "/programs.png";
  const std::string csv = directory + "/programs.csv";
  // The three fixed files come first, so program p has its path at index 3 + p; the render loop
  // relies on this order.
  std::vector<std::string> outputs{inputPath, png, csv};
  for (size_t p = 0; p < names.size(); ++p) {
    outputs.push_back(directory + "/" + fileNameOf(names[p], static_cast<int>(p)) + ".wav");
  }
  std::string error;
  // Two programs whose names reduce to the same file name are refused here too, before the folder
  // is made.
  if (!checkOutputs({}, outputs, line.force, error)) {
    report(error);
    return 2;
  }
  if (!makeDirectory(directory, error)) {
    report(error);
    return 1;
  }

  const std::vector<float> signal = makeDemoSignal(rate, line.seconds);
  if (!writeAudioFile(inputPath, signal, 2, rate, SampleFormat::Float32, error)) {
    report(error);
    return 1;
  }
  if (!line.quiet) std::printf("%-32s the demonstration signal, %g s at %d Hz\n", inputPath.c_str(), line.seconds, rate);

  std::vector<ResponseCurve> curves;
  for (int32_t p = 0; p < static_cast<int32_t>(names.size()); ++p) {
    // The pass before this one ended with a measurement on the same host, so it is reopened before
    // the next render. The first pass uses the host as loaded.
    if (p > 0 && !host.reopen()) {
      report(host.error());
      return 1;
    }
    SettingsGroup group;
    const std::string& name = names[static_cast<size_t>(p)];
    if (programs > 0) group.program = std::to_string(p);
    if (!applySettings(host, group, error)) {
      report(error);
      return 1;
    }
    // The renderer needs a started plug-in, so start() comes before it and stop() after the whole
    // signal has gone through.
    host.start(rate, line.blockSize);
    BlockRenderer renderer(host, 2, line.blockSize);
    const std::vector<float> rendered = renderer.processAll(signal);
    host.stop();
    const std::string& path = outputs[3 + static_cast<size_t>(p)];
    if (!writeAudioFile(path, rendered, 2, rate, SampleFormat::Float32, error)) {
      report(error);
      return 1;
    }
    if (!line.quiet) std::printf("%-32s program %d \"%s\"\n", path.c_str(), p, name.c_str());

    if (!host.reopen()) {
      report(host.error());
      return 1;
    }
    ResponseCurve curve;
    if (!measureResponse(host, group, rate, line.blockSize, curve, error)) {
      report(error);
      return 1;
    }
    curve.label = name;
    curves.push_back(curve);
  }
  char title[200];
  std::snprintf(title, sizeof title, "%s: factory programs at %d Hz", host.text(effGetEffectName).c_str(), rate);
  OutputFile csvFile, pngFile;
  // Both files are filled before either is committed, and the chain stops at the first failure. An
  // error before the first commit therefore leaves neither under its final name; if just the last
  // commit fails, the CSV file stays.
  if (!csvFile.create(csv, error) || !pngFile.create(png, error) || !writeResponseCsv(csvFile, curves, rate, error) ||
      !drawResponsePng(pngFile, curves, rate, title, error) || !csvFile.commit(error) || !pngFile.commit(error)) {
    report(error);
    return 1;
  }
  if (!line.quiet) {
    std::printf("%-32s the programs' magnitude responses (and %s)\n\n", png.c_str(), csv.c_str());
    printResponseTable(stdout, curves, rate);
  }
  return 0;
}

}  // namespace quillet_cli
