// quillet: a command-line VST 2 host for Model Quillet EQ and any other
// Linux VST 2 plug-in.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/quillet/command_line.h"
#include "tools/quillet/commands.h"

int main(int argc, char** argv) {
  using namespace quillet_cli;
  if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "help") == 0)) {
    printUsage(stdout);
    return 0;
  }
  CommandLine line;
  std::string error;
  if (!parseCommandLine(argc, argv, line, error)) {
    std::fprintf(stderr, "quillet: %s\n", error.c_str());
    if (argc < 2 || line.command.empty() || error.compare(0, 15, "unknown command") == 0) {
      std::fputc('\n', stderr);
      printUsage(stderr);
    } else {
      std::fprintf(stderr, "(quillet --help shows every command and option)\n");
    }
    return 2;
  }
  if (line.command == "info") return runInfo(line);
  if (line.command == "render") return runRender(line);
  if (line.command == "response") return runResponse(line);
  if (line.command == "demo") return runDemo(line);
  return runSignal(line);
}
