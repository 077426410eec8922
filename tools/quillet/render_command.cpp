// quillet render IN OUT: an audio file through the plug-in, streamed block by block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/quillet/audio_file.h"
#include "tools/quillet/block_renderer.h"
#include "tools/quillet/commands.h"
#include "tools/quillet/output_file.h"
#include "tools/quillet/progress_bar.h"
#include "tools/quillet/rate_support.h"

namespace quillet_cli {
namespace {

constexpr double kLongestTailSeconds = 10.0;

}  // namespace

int runRender(const CommandLine& line) {
  if (line.arguments.size() != 2) {
    report("render takes an input and an output file: quillet render IN OUT");
    return 2;
  }
  const std::string& inputPath = line.arguments[0];
  const std::string& outputPath = line.arguments[1];
  std::string error;
  if (!checkOutputs({inputPath}, {outputPath}, line.force, error)) {
    report(error);
    return 2;
  }

  AudioReader reader;
  if (!reader.open(inputPath, error)) {
    report(error);
    return 1;
  }
  AudioWriter writer;
  if (!writer.open(outputPath, reader.channels(), reader.sampleRate(), line.format, error)) {
    report(error);
    return 1;
  }
  PluginHost host;
  if (!loadPlugin(line, host)) return 1;
  const AEffect* e = host.effect();
  const int channels = reader.channels();
  if (channels > std::max(e->numOutputs, 1) || e->numOutputs < 1) {
    report(inputPath + " has " + std::to_string(channels) + " channels; the plug-in gives " +
           std::to_string(e->numOutputs) + " outputs");
    return 1;
  }
  const SettingsGroup& settings = line.groups.front();
  if (line.groups.size() > 1) {
    report("render takes one program; several belong to response");
    return 2;
  }
  if (!applySettings(host, settings, error)) {
    report(error);
    return 2;  // a setting as typed is refused
  }
  std::vector<ParameterAutomation> automation(settings.automations.size());
  for (size_t i = 0; i < automation.size(); ++i) {
    if (!automation[i].resolve(host, settings.automations[i], error)) {
      report(error);
      return 2;  // a setting as typed is refused
    }
  }

  const double rate = reader.sampleRate();
  const std::string rateMessage = unsupportedRateMessage(host, rate);
  if (!rateMessage.empty()) report("warning: " + rateMessage);

  host.start(rate, line.blockSize);
  BlockRenderer renderer(host, channels, line.blockSize);
  renderer.setAutomation(std::move(automation));

  int64_t tail = 0;
  if (line.tail) {
    const intptr_t reported = host.dispatch(effGetTailSize);
    // 0 means "don't know", 1 means "no tail" in hosts' reading of this answer.
    if (reported > 1) tail = std::min<int64_t>(reported, static_cast<int64_t>(kLongestTailSeconds * rate));
  }
  const int64_t total = reader.frames() + tail;
  ProgressBar progress(total, rate, !line.quiet);
  std::vector<float> input(static_cast<size_t>(line.blockSize) * channels, 0.0f);
  std::vector<float> output(input.size(), 0.0f);
  int64_t fromFile = 0;
  for (;;) {
    int64_t frames = reader.read(input.data(), line.blockSize);
    fromFile += frames;
    if (frames == 0) {
      // The input has ended: the tail, if asked for, is rendered from silence.
      frames = std::min<int64_t>(line.blockSize, fromFile + tail - renderer.position());
      if (frames <= 0) break;
      std::fill(input.begin(), input.end(), 0.0f);
    }
    renderer.process(input.data(), output.data(), static_cast<int32_t>(frames));
    if (!writer.write(output.data(), frames, error)) {
      report(error);
      return 1;
    }
    progress.update(renderer.position());
  }
  progress.finish();
  host.stop();
  if (!writer.close(error)) {
    report(error);
    return 1;
  }
  if (writer.clippedSamples() > 0) {
    // The render is kept (it may be what was wanted); the user learns how
    // much was cut and how to keep it.
    char message[400];
    std::snprintf(message, sizeof message,
                  "warning: %s: %lld samples clipped at full scale (peak %+.1f dBFS); write 32-bit float "
                  "(.wav or .aiff without --pcm) or lower \"Output\"",
                  outputPath.c_str(), static_cast<long long>(writer.clippedSamples()),
                  20.0 * std::log10(static_cast<double>(writer.peak())));
    report(message);
  }
  if (!line.quiet) {
    // The program by its name, whichever way it was given.
    SettingsGroup shown = settings;
    if (!shown.program.empty()) shown.program = host.programName(static_cast<int32_t>(host.dispatch(effGetProgram)));
    std::printf("%s: %lld frames, %d channel%s at %d Hz, %s, through %s (%s)\n", outputPath.c_str(),
                static_cast<long long>(renderer.position()), channels, channels == 1 ? "" : "s",
                reader.sampleRate(), writer.encodingName(), host.text(effGetEffectName).c_str(),
                shown.label().c_str());
  }
  return 0;
}

}  // namespace quillet_cli
