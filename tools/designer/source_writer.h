// Writes a band's tables for both rates as a generated C++ source file of
// constant data, every double as an exact hexadecimal floating literal.
#pragma once

#include <string>

#include "tools/designer/table_builder.h"

namespace quillet::design {

bool writeBandSource(const std::string& path, Band band, const BandTable& at44100, const BandTable& at48000);

}  // namespace quillet::design
