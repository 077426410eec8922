// The library's one export: the LV2 descriptor, and behind it the C callbacks
// that hand each call to its instance. Both records are constant data.
#include <cstring>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "lv2/bundle_identity.h"
#include "lv2/inline_display.h"
#include "lv2/lv2_instance.h"

namespace {

using mpc::lv2::Lv2Instance;

// The cast is valid because the handle is the very Lv2Instance pointer that instantiate returned.
Lv2Instance* instanceOf(LV2_Handle handle) { return static_cast<Lv2Instance*>(handle); }

// A null from create passes straight to the host, which LV2 defines as a failed instantiation.
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) {
  return Lv2Instance::create(sampleRate, features);
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) { instanceOf(handle)->connectPort(port, data); }
void activate(LV2_Handle handle) { instanceOf(handle)->activate(); }
void run(LV2_Handle handle, uint32_t numFrames) { instanceOf(handle)->run(numFrames); }
// Nothing to do: the next activation resets the instance.
void deactivate(LV2_Handle) {}
// create released its ownership to the host, so the instance ends here and the handle must not be
// used afterwards.
void cleanup(LV2_Handle handle) { delete instanceOf(handle); }

// The features passed here are ignored, since the instance already mapped its URIs from those
// given at instantiation.
LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) {
  return instanceOf(handle)->saveState(store, state);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t, const LV2_Feature* const*) {
  return instanceOf(handle)->restoreState(retrieve, state);
}

constexpr LV2_State_Interface kStateInterface = {save, restore};

mpc::lv2::InlineDisplaySurface* renderDisplay(LV2_Handle handle, uint32_t width, uint32_t maxHeight) {
  return instanceOf(handle)->renderDisplay(width, maxHeight);
}

constexpr mpc::lv2::InlineDisplayInterface kInlineDisplayInterface = {renderDisplay};

// URIs are compared by content because the host passes its own string. Null tells it that the
// extension is not supported.
const void* extensionData(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
  if (std::strcmp(uri, mpc::lv2::kInlineDisplayInterfaceUri) == 0) return &kInlineDisplayInterface;
  return nullptr;
}

// The initialisers are positional. activate, deactivate and cleanup share one signature, so
// swapping them would still compile.
constexpr LV2_Descriptor kDescriptor = {mpc::lv2::kPluginUri, instantiate, connectPort, activate, run,
                                        deactivate, cleanup, extensionData};

}  // namespace

// Hosts count up from index 0 until they get null, so index 1 ends the list. C linkage keeps the
// name they look up unmangled.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
