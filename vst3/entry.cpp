// The library's three exports: the factory, and the module's entry and exit,
// which have nothing to set up or take down.
#include "vst3/factory.h"

namespace {

// Constant in all but name: the factory has no data, only its table of
// functions.
mpc::vst3::Factory factory;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) vst3::IPluginFactory* GetPluginFactory() { return &factory; }
__attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
__attribute__((visibility("default"))) bool ModuleExit() { return true; }

}
