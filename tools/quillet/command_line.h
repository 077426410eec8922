// The command line of quillet: a command, its file arguments and options.
// Options may come in any order; settings attach to the curve (response) or
// the render they follow.
#pragma once

#include <cstdint>
#include <cstdio>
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
};

// False with a message for the user.
bool parseCommandLine(int argc, char** argv, CommandLine& line, std::string& error);

void printUsage(std::FILE* out);

}  // namespace quillet_cli
