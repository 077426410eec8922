// quillet: a command-line host for the Model Quillet EQ plug-in.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/quillet/info_command.h"
#include "tools/quillet/plugin_host.h"

namespace {

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: quillet info [plugin.so]\n"
               "  info   load the plug-in and show its record, parameters, programs and\n"
               "         capability answers; without a path, the plug-in built next to\n"
               "         this program (%s)\n",
               QUILLET_PLUGIN_FILE_NAME);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    printUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if (command != "info" || argc > 3) {
    printUsage(stderr);
    return 2;
  }
  const std::string path = argc == 3 ? argv[2] : quillet_cli::findDefaultPlugin();
  if (path.empty()) {
    std::fprintf(stderr, "quillet: no %s found next to this program; give its path\n", QUILLET_PLUGIN_FILE_NAME);
    return 1;
  }
  quillet_cli::PluginHost host;
  if (!host.load(path)) {
    std::fprintf(stderr, "quillet: %s\n", host.error().c_str());
    return 1;
  }
  quillet_cli::printInfo(host, path.c_str(), stdout);
  return 0;
}
