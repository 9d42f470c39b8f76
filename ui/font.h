// The built-in 8x8 font in code page 437 order: glyph c is bytes 8c..8c+7,
// top row first, bit 7 the leftmost pixel.
#pragma once

#include <cstdint>

namespace quorvel {
extern const uint8_t fontGlyphs[2048];
}
