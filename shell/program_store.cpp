/*
 * Appends factory programs and applies one through setParameterPlain. The release store on
 * resetPending comes last, so a thread that acquires the flag also sees the writes made before it.
 */
#include <utility>

#include "shell/plugin.h"

namespace mpc {

void Plugin::addProgram(const char* name, std::vector<float> values) {
  programs.push_back(Program{name != nullptr ? name : "", std::move(values)});
}

void Plugin::selectProgram(int index) {
  if (index < 0 || programs.empty() || index >= static_cast<int>(programs.size())) return;
  currentProgram.store(index, std::memory_order_relaxed);
  const Program& program = programs[static_cast<size_t>(index)];
  // Parameters beyond a shorter program's values stay unchanged.
  for (size_t i = 0; i < parameters.size() && i < program.values.size(); ++i) {
    setParameterPlain(static_cast<int>(i), program.values[i]);
  }
  resetPending.store(true, std::memory_order_release);
}

}  // namespace mpc
