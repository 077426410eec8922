/*
 * Prints messages for the commands and loads their plug-in, reporting any failure itself so that
 * callers need only the result.
 */
#include "tools/quillet/commands.h"

#include <cstdio>

namespace quillet_cli {

void report(const std::string& message) { std::fprintf(stderr, "quillet: %s\n", message.c_str()); }

bool loadPlugin(const CommandLine& line, PluginHost& host) {
  const std::string path = line.plugin.empty() ? findDefaultPlugin() : line.plugin;
  // Empty only when --plugin was not used and the search found nothing.
  if (path.empty()) {
    report(std::string("no ") + QUILLET_PLUGIN_FILE_NAME +
           " next to this program or in the VST folders; give one with --plugin PATH");
    return false;
  }
  if (!host.load(path)) {
    report(host.error());
    return false;
  }
  return true;
}

}  // namespace quillet_cli
