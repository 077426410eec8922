// The names under which LV2 hosts know the plug-in and its state. Hosts store
// them in sessions and presets, so they never change.
#pragma once

namespace mpc::lv2 {

inline constexpr const char* kPluginUri = "urn:lantern-audio:quillet-eq";
// Key of the state property that carries the state chunk, the same bytes a
// VST 2 host stores.
inline constexpr const char* kChunkUri = "urn:lantern-audio:quillet-eq:chunk";
// Factory programs become presets named kPresetUriPrefix + a slug of the name.
inline constexpr const char* kPresetUriPrefix = "urn:lantern-audio:quillet-eq:preset:";
inline constexpr const char* kBinaryName = "quillet-eq.so";

}  // namespace mpc::lv2
