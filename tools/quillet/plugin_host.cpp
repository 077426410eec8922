#include "tools/quillet/plugin_host.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

namespace quillet_cli {
namespace {

using PluginEntry = AEffect* (*)(audioMasterCallback);

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

bool isFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string findDefaultPlugin() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (length <= 0) return std::string();
  std::string directory = directoryOf(std::string(buffer.data(), static_cast<size_t>(length)));
  for (int level = 0; level < 3; ++level) {
    const std::string candidate = directory + "/" + QUILLET_PLUGIN_FILE_NAME;
    if (isFile(candidate)) return candidate;
    directory = directoryOf(directory);
  }
  return std::string();
}

PluginHost::~PluginHost() {
  if (effect_ != nullptr) effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
  if (library_ != nullptr) dlclose(library_);
}

bool PluginHost::load(const std::string& path) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : "cannot open " + path;
    return false;
  }
  auto entry = reinterpret_cast<PluginEntry>(dlsym(library_, "VSTPluginMain"));
  if (entry == nullptr) {
    error_ = path + " exports no VSTPluginMain";
    return false;
  }
  effect_ = entry(&hostCallback);
  if (effect_ == nullptr) {
    error_ = "VSTPluginMain refused to create the plug-in";
    return false;
  }
  if (effect_->magic != kEffectMagic) {
    error_ = "the record has no VST magic";
    effect_ = nullptr;
    return false;
  }
  return true;
}

intptr_t PluginHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginHost::text(int32_t opcode, int32_t index) const {
  char buffer[128] = {};
  dispatch(opcode, index, 0, buffer, 0.0f);
  return buffer;
}

}  // namespace quillet_cli
