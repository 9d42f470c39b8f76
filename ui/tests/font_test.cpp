#include <gtest/gtest.h>

#include "ui/font.h"

namespace quorvel {
namespace {

TEST(Font, FixedRows) {
  struct Row {
    int code;
    uint8_t rows[8];
  };
  const Row fixed[] = {
      {1, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
      {48, {0x7C, 0xC6, 0xDE, 0xFE, 0xF6, 0xC6, 0x7C, 0x00}},
      {65, {0x10, 0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0x00}},
      {97, {0x00, 0x00, 0x7C, 0x06, 0x7E, 0xC6, 0x7E, 0x00}},
      {103, {0x00, 0x00, 0x7E, 0xC6, 0xC6, 0x7E, 0x06, 0x7C}},
      {176, {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},
      {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {32, {0, 0, 0, 0, 0, 0, 0, 0}},
      {255, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : fixed)
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(fontGlyphs[8 * row.code + r], row.rows[r]) << row.code << " row " << r;
}

// Every code other than the three blanks has a drawing: a glyph lost in
// generation would show as a gap in the text.
TEST(Font, EveryOtherCodeHasInk) {
  for (int code = 1; code < 255; ++code) {
    if (code == 32) continue;
    int ink = 0;
    for (int r = 0; r < 8; ++r) ink |= fontGlyphs[8 * code + r];
    EXPECT_NE(ink, 0) << code;
  }
}

// A code showing another code's glyph is a lookup that went astray in
// generation (alpha once showed the sharp s and pi the triple bar).
// The box-drawing block is left out: its double-line pieces are drawn with
// the single-line glyphs.
TEST(Font, GlyphsOutsideTheBoxBlockAreDistinct) {
  auto inBoxBlock = [](int code) { return code >= 179 && code <= 218; };
  for (int a = 1; a < 255; ++a) {
    if (a == 32 || inBoxBlock(a)) continue;
    for (int b = a + 1; b < 255; ++b) {
      if (b == 32 || inBoxBlock(b)) continue;
      int same = 0;
      for (int r = 0; r < 8; ++r) same += fontGlyphs[8 * a + r] == fontGlyphs[8 * b + r];
      EXPECT_LT(same, 8) << a << " and " << b;
    }
  }
}

}  // namespace
}  // namespace quorvel
