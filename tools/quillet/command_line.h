// The command line of quillet, read with CLI11: a command, its file arguments
// and options. Options may come in any order; settings attach to the curve
// (response) or the render they follow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/quillet/audio_file.h"
#include "tools/quillet/plugin_settings.h"

namespace quillet_cli {

struct CommandLine {
  std::string command;
  std::vector<std::string> arguments;  // positional: files, folders
  std::string plugin;                  // --plugin; empty: ours
  // One group per curve of a response; render and info use the first.
  std::vector<SettingsGroup> groups{SettingsGroup{}};
  int32_t blockSize = 512;
  double sampleRate = 48000.0;  // response and demo; render takes the file's
  bool tail = false;
  SampleFormat format = SampleFormat::Float32;
  std::string csvPath, pngPath;
  double seconds = 8.0;  // signal
  int channels = 2;       // signal
  bool quiet = false;
  bool force = false;  // replace outputs that exist
};

// Reads the command line into `line`. Returns -1 when the command is to run;
// otherwise the exit status, after printing what was asked (0: --help,
// --version) or what was wrong (2).
int parseCommandLine(int argc, char** argv, CommandLine& line);

// "quillet 1.0.2 (x86_64)": this program's version and architecture.
std::string versionText();

}  // namespace quillet_cli
