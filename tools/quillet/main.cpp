// quillet: a command-line VST 2 host for Model Quillet EQ and any other
// Linux VST 2 plug-in.
#include <string>

#include "tools/quillet/command_line.h"
#include "tools/quillet/commands.h"
#include "tools/quillet/output_file.h"

int main(int argc, char** argv) {
  using namespace quillet_cli;
  removeTemporaryFilesOnSignals();
  CommandLine line;
  const int status = parseCommandLine(argc, argv, line);
  if (status >= 0) return status;
  if (line.command == "info") return runInfo(line);
  if (line.command == "render") return runRender(line);
  if (line.command == "response") return runResponse(line);
  if (line.command == "demo") return runDemo(line);
  return runSignal(line);
}
