// The commands of quillet. Each returns the process exit code: 0 done
// (perhaps with a warning), 1 failed, 2 refused what was typed (with a
// message on stderr either way).
#pragma once

#include "tools/quillet/command_line.h"
#include "tools/quillet/plugin_host.h"

namespace quillet_cli {

// Loads --plugin or the default plug-in; prints the reason and returns false on failure.
bool loadPlugin(const CommandLine& line, PluginHost& host);
// "quillet: message" on stderr.
void report(const std::string& message);

int runInfo(const CommandLine& line);
int runRender(const CommandLine& line);
int runResponse(const CommandLine& line);
int runDemo(const CommandLine& line);
int runSignal(const CommandLine& line);

}  // namespace quillet_cli
