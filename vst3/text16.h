// VST 3 carries texts as UTF-16 in fixed arrays of 128 units; the plug-in's
// own texts are UTF-8.
#pragma once

#include <string>

#include "vst3/vst3_interfaces.h"

namespace mpc::vst3 {

// As much of the text as fits, always terminated, never a surrogate pair cut in two.
void toString128(const std::string& utf8, ::vst3::String128 out);
// Up to the terminator or 128 units, whichever comes first.
std::string fromString128(const ::vst3::TChar* utf16);

}  // namespace mpc::vst3
