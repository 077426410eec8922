// Writes a band's tables for every served rate, in their order, as a generated C++ source file of
// constant data, every double as an exact hexadecimal floating literal.
#pragma once

#include <string>

#include "engine/served_rates.h"
#include "tools/designer/table_builder.h"

namespace quillet::design {

bool writeBandSource(const std::string& path, Band band, const BandTable (&tables)[kNumServedRates]);

}  // namespace quillet::design
