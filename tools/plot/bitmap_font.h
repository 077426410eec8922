// A tiny built-in 5x7 bitmap font (digits, capitals and a few signs; small
// letters are drawn as capitals), enough for axis labels, titles and legends.
#pragma once

#include <cstdint>

namespace quillet::plot {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Rows of the glyph, top first, bit 4 the leftmost pixel; null when the
// character has no glyph (it is then drawn as a blank).
const uint8_t* glyphRows(char c);

}  // namespace quillet::plot
