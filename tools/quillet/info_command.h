#pragma once

#include <cstdio>

#include "tools/quillet/plugin_host.h"

namespace quillet_cli {

// Prints the record, every parameter, the programs, pins and capability answers.
void printInfo(const PluginHost& host, const char* path, std::FILE* out);

}  // namespace quillet_cli
