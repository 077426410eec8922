// The four functions the shell stores in every AEffect record, and the record
// builder the entry point uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/vst2.h"

namespace mpc {

class Plugin;

intptr_t effectDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                          void* ptr, float opt);
void effectSetParameter(AEffect* effect, int32_t index, float value);
float effectGetParameter(AEffect* effect, int32_t index);
void effectProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t numFrames);

// Allocates the zeroed record, fills it from the plug-in and cross-links the
// two. Takes ownership of the plug-in: when the record cannot be allocated the
// plug-in is destroyed and the answer is null.
AEffect* attachEffect(Plugin* plugin, audioMasterCallback hostCallback);

// Copies at most limit characters of source and a NUL behind them: writes at
// most limit + 1 bytes. A null source writes a single NUL.
void copyText(char* destination, const char* source, size_t limit);

}  // namespace mpc
