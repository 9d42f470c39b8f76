#include "ui/font.h"

namespace quorvel {

// 256 glyphs of 8 rows; see ui/gen_font.py for where the bitmaps come from.
const uint8_t fontGlyphs[2048] = {
#include "ui/font_glyphs.inc"
};

}  // namespace quorvel
