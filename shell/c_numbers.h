// Numbers as text in the C locale, whatever locale the host has set: a host
// running with a comma as decimal separator must still read "3.5" as 3.5 and
// store and show the same texts as every other host.
#pragma once

#include <cstddef>

namespace mpc {

// Reads a leading decimal number with strtod's rules (leading white space, a
// sign, trailing text ignored). Returns false when no number starts the text.
bool parseLeadingNumber(const char* text, double& value);

// printf "%.*f" of value into buffer (size bytes including the NUL).
void formatFixed(char* buffer, size_t size, int precision, double value);

}  // namespace mpc
