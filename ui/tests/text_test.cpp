/*
 * Checks text drawing pixel by pixel, against glyph rows taken from the font itself. renderText
 * and renderTextN make an 8-bit surface with ink at palette index 1; the first table fixes its
 * size and pixels, and the palette test its two colours. The blit tests draw through textOn on a
 * display-format surface and look for ink inside the cells and none outside. The last table blits
 * a rendered surface as the reference for drawText, which draws straight to the target, so the two
 * ways have to agree on every pixel.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/font.h"
#include "ui/glyphs.h"
#include "ui/screen.h"
#include "ui/tests/support.h"

namespace quorvel::test {
namespace {

struct Glyph {
  int code;  // a font code, or STAND_IN_GLYPH
  int x, y;
};

// Picks the expected glyphs at compile time: with UTF-8 one cell per character, otherwise one cell
// per byte.
constexpr bool DESKTOP_TEXT = SCREEN_TEXT == TextEncoding::Utf8;

// What a string should render to. A text containing NUL needs an explicit length, since strlen
// would stop there. Each glyph must lie inside w by h, because the test writes its pixels into an
// array of that size without checking.
struct TextCase {
  const char* label;
  std::string bytes;  // may hold NUL
  int length;         // -1: renderText (strlen)
  int w, h;
  std::vector<Glyph> glyphs;  // every glyph drawn
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class TextMeasure : public ::testing::TestWithParam<TextCase> {};

// The whole surface: palette index 1 exactly where a drawn glyph has a set
// bit, 0 everywhere else.
TEST_P(TextMeasure, SizeAndEveryPixel) {
  const TextCase& c = GetParam();
  SDL_Surface* s = c.length < 0 ? renderText(c.bytes.c_str(), textColour)
                                : renderTextN(c.bytes.data(), c.length, textColour);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, c.w);
  EXPECT_EQ(s->h, c.h);
  EXPECT_EQ(s->format->BitsPerPixel, 8);
  std::vector<uint8_t> want(static_cast<size_t>(c.w * c.h), 0);
  for (const Glyph& g : c.glyphs) {
    // Bit 7 of a glyph row is its leftmost pixel, hence column 7 - b.
    for (int r = 0; r < 8; ++r)
      for (int b = 7; b >= 0; --b)
        if (glyphRows(g.code)[r] & (1u << b))
          want[static_cast<size_t>((g.y + r) * c.w + g.x + 7 - b)] = 1;
  }
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      ASSERT_EQ(pixelAt(s, x, y), want[static_cast<size_t>(y * c.w + x)])
          << "(" << x << ", " << y << ")";
  SDL_FreeSurface(s);
}

// Tabs advance to the next multiple of four cells, 32 pixels: after ABCD the position is already
// the stop at 32, so E lands at 64. The width is that of the widest line, trailing tab included,
// and each line feed adds 8 to the height, even with nothing after it. A carriage return takes no
// room, and NUL ends the text even within the given length. The literal of LackedAndCutShort is
// split before A, which would otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextMeasure,
    ::testing::Values(
        TextCase{"Empty", "", -1, 0, 0, {}},
        TextCase{"NulFirst", std::string("\0A", 2), 2, 0, 0, {}},
        TextCase{"AB", "AB", -1, 16, 8, {{'A', 0, 0}, {'B', 8, 0}}},
        TextCase{"ABLf", "AB\n", -1, 16, 16, {{'A', 0, 0}, {'B', 8, 0}}},
        TextCase{"LfOnly", "\n", -1, 0, 16, {}},
        TextCase{"ALfB", "A\nBC", -1, 16, 16, {{'A', 0, 0}, {'B', 0, 8}, {'C', 8, 8}}},
        TextCase{"TabA", "\tA", -1, 40, 8, {{'A', 32, 0}}},
        TextCase{"TrailingTab", "A\t", -1, 32, 8, {{'A', 0, 0}}},
        TextCase{"TabAtStop",
                 "ABCD\tE",
                 -1,
                 72,
                 8,
                 {{'A', 0, 0}, {'B', 8, 0}, {'C', 16, 0}, {'D', 24, 0}, {'E', 64, 0}}},
        TextCase{
            "ABCDETabF",
            "ABCDE\tF",
            -1,
            72,
            8,
            {{'A', 0, 0}, {'B', 8, 0}, {'C', 16, 0}, {'D', 24, 0}, {'E', 32, 0}, {'F', 64, 0}}},
        TextCase{"ACrB", "A\rB", -1, 16, 8, {{'A', 0, 0}, {'B', 8, 0}}},
        TextCase{"LengthCuts", "ABC", 2, 16, 8, {{'A', 0, 0}, {'B', 8, 0}}},
        TextCase{"NulInsideLength", std::string("A\0B", 3), 3, 8, 8, {{'A', 0, 0}}},
        // Glyph 200 is the byte 200 on the handheld, U+255A in UTF-8 on the
        // desktop.
        TextCase{"Code200", DESKTOP_TEXT ? "\xE2\x95\x9A" : "\xC8", -1, 8, 8, {{200, 0, 0}}},
        // A name drawn: one cell a character on the desktop, where e-acute is
        // glyph 130; its two bytes on the handheld.
        DESKTOP_TEXT
            ? TextCase{"Cafe",
                       "caf\xC3\xA9",
                       -1,
                       32,
                       8,
                       {{'c', 0, 0}, {'a', 8, 0}, {'f', 16, 0}, {130, 24, 0}}}
            : TextCase{"Cafe",
                       "caf\xC3\xA9",
                       -1,
                       40,
                       8,
                       {{'c', 0, 0}, {'a', 8, 0}, {'f', 16, 0}, {0xC3, 24, 0}, {0xA9, 32, 0}}},
        DESKTOP_TEXT
            ? TextCase{"LackedAndCutShort",
                       "\xE4\xB8\xAD"
                       "A\xC3",
                       -1,
                       24,
                       8,
                       {{STAND_IN_GLYPH, 0, 0}, {'A', 8, 0}, {STAND_IN_GLYPH, 16, 0}}}
            : TextCase{"LackedAndCutShort",
                       "\xE4\xB8\xAD"
                       "A\xC3",
                       -1,
                       40,
                       8,
                       {{0xE4, 0, 0}, {0xB8, 8, 0}, {0xAD, 16, 0}, {'A', 24, 0}, {0xC3, 32, 0}}},
        // The length ends inside a character: a stand-in, not its first byte.
        TextCase{"LengthInsideACharacter",
                 "\xC3\xA9",
                 1,
                 8,
                 8,
                 {{DESKTOP_TEXT ? STAND_IN_GLYPH : 0xC3, 0, 0}}},
        TextCase{"Pictograms",
                 "\x01\x08\x0B\x0C\x0E\x1F",
                 -1,
                 48,
                 8,
                 {{1, 0, 0}, {8, 8, 0}, {11, 16, 0}, {12, 24, 0}, {14, 32, 0}, {31, 40, 0}}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.label); });

// The expected backgrounds follow (v + 126) mod 255 for each component: 129 gives 255 mod 255 = 0,
// 128 gives 254 and 255 gives 126.
TEST(TextPalette, BackgroundDiffersFromEveryTextColour) {
  struct Case {
    SDL_Color text;
    SDL_Color background;
  };
  const Case cases[] = {
      {{255, 255, 255, 0}, {126, 126, 126, 0}},
      {{129, 0, 255, 0}, {0, 126, 126, 0}},
      {{0, 128, 254, 7}, {126, 254, 125, 0}},
  };
  for (const Case& c : cases) {
    SDL_Surface* s = renderText("x", c.text);
    ASSERT_NE(s, nullptr);
    const SDL_Color* p = s->format->palette->colors;
    EXPECT_EQ(p[0].r, c.background.r);
    EXPECT_EQ(p[0].g, c.background.g);
    EXPECT_EQ(p[0].b, c.background.b);
    EXPECT_EQ(p[1].r, c.text.r);
    EXPECT_EQ(p[1].g, c.text.g);
    EXPECT_EQ(p[1].b, c.text.b);
    // The colour key is index 0, so a blit skips the background pixels and copies only ink.
    EXPECT_TRUE(s->flags & SDL_SRCCOLORKEY);
    EXPECT_EQ(s->format->colorkey, 0u);
    SDL_FreeSurface(s);
  }
  for (int v = 0; v < 256; ++v) {
    const Uint8 c = static_cast<Uint8>(v);
    SDL_Surface* s = renderText("x", SDL_Color{c, c, c, 0});
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->format->palette->colors[0].r, c) << v;
    SDL_FreeSurface(s);
  }
}

using TextBlit = SurfaceTest;

// Only ink reaches the target, in the text colour mapped to the display.
TEST_F(TextBlit, ColourKeyLeavesTheGroundAlone) {
  screen().textOn("Ag", 3, 5, target, SDL_Color{200, 100, 50, 0});
  EXPECT_TRUE(textAt(target, "Ag", 3, 5, mapped(200, 100, 50), ground()));
  EXPECT_TRUE(noneOf(target, 0, 0, 320, 5, mapped(200, 100, 50)));
  EXPECT_TRUE(noneOf(target, 19, 0, 301, 240, mapped(200, 100, 50)));
}

// A UTF-8 name straight onto the screen: e-acute is the font's glyph 130 in
// the fourth cell, and the name ends there.
TEST_F(TextBlit, NameDrawnOneCellACharacter) {
  if (SCREEN_TEXT != TextEncoding::Utf8) GTEST_SKIP() << "the handheld draws bytes";
  screen().textOn("caf\xC3\xA9.wav", 3, 5, target, SDL_Color{200, 100, 50, 0});
  // textAt reads its string as font codes, so the two UTF-8 bytes become the single code 0x82,
  // which is 130. Eight cells from x 3 end at 66, and the check below starts at 67.
  EXPECT_TRUE(textAt(target, "caf\x82.wav", 3, 5, mapped(200, 100, 50), ground()));
  EXPECT_TRUE(noneOf(target, 3 + 8 * 8, 0, 320 - 3 - 8 * 8, 240, mapped(200, 100, 50)));
}

// Empty text gives a surface of size 0 by 0, not null, and blitting it has to leave the target as
// it was.
TEST_F(TextBlit, EmptyTextDrawsNothing) {
  SDL_Surface* s = renderText("", textColour);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 0);
  EXPECT_EQ(s->h, 0);
  screen().blitOn(s, Screen::makeRect(0, 0, 0, 0), target);
  SDL_FreeSurface(s);
  EXPECT_TRUE(noneOf(target, 0, 0, 320, 240, mapped(255, 255, 255)));
}

TEST_F(TextBlit, TextOffTheEdgesIsClipped) {
  // Here the cells start at 300, 308, 316 and 324, so Y is half cut and Z is off the screen, with
  // four rows visible. At (-12, -3) W is off, X is half cut and five rows remain. textAt skips
  // pixels outside the surface.
  screen().textOn("WXYZ", 300, 236, target);
  screen().textOn("WXYZ", -12, -3, target);
  EXPECT_TRUE(textAt(target, "WXYZ", 300, 236, mapped(255, 255, 255), ground()));
  EXPECT_TRUE(textAt(target, "WXYZ", -12, -3, mapped(255, 255, 255), ground()));
}

// drawText puts exactly the pixels that blitting renderText's surface puts:
// same layout of tabs and line feeds, same colour, same clipping by the
// screen edges, by the target's clip rectangle and by SDL_Rect's 16 bits.
struct DirectCase {
  const char* label;
  const char* text;
  int x, y;
  SDL_Color colour;
  SDL_Rect clip;  // w 0: the whole target
};
void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.label; }

class DirectText : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectText, SameAsTheRenderedSurfaceBlitted) {
  const DirectCase& c = GetParam();
  SDL_Surface* blitted = newDisplaySurface(0, 64, 96);
  SDL_Surface* drawn = newDisplaySurface(0, 64, 96);
  // Both surfaces need the same clip; width 0 leaves SDL's default, the whole surface.
  if (c.clip.w != 0) {
    SDL_SetClipRect(blitted, &c.clip);
    SDL_SetClipRect(drawn, &c.clip);
  }
  SDL_Surface* rendered = renderText(c.text, c.colour);
  ASSERT_NE(rendered, nullptr);
  screen().blitOn(rendered, Screen::makeRect(c.x, c.y, 0, 0), blitted);
  SDL_FreeSurface(rendered);
  drawText(drawn, c.text, c.x, c.y, c.colour);
  // Every differing pixel is counted, but only the first five are reported one by one.
  int differing = 0;
  for (int y = 0; y < drawn->h; ++y)
    for (int x = 0; x < drawn->w; ++x)
      if (pixelAt(drawn, x, y) != pixelAt(blitted, x, y) && differing++ < 5)
        ADD_FAILURE() << "(" << x << ", " << y << ")";
  EXPECT_EQ(differing, 0);
  SDL_FreeSurface(blitted);
  SDL_FreeSurface(drawn);
}

constexpr SDL_Color WHITE_TEXT = {255, 255, 255, 0};
constexpr SDL_Color RED_TEXT = {255, 0, 0, 0};
// DirectCase stores a bare pointer, so this string has to outlive the cases and be defined above
// the table that takes its c_str(). At 8 pixels a character it is 1600 wide; drawn from x -1500,
// only columns 0 to 99 are on the screen.
const std::string LONG_NAME(200, 'w');

// 65536 + 40 wraps to 40 in SDL_Rect's 16-bit fields, so that text appears at (40, 20). The clip
// rectangle covers x 30 to 79 and y 22 to 30: it takes the top two rows off the first line and
// leaves three rows of the second, which starts at y 28.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectText,
    ::testing::Values(
        DirectCase{"Plain", "Pat:0-16th:15-LPB:4-BPM:140", 92, 10, WHITE_TEXT, {}},
        DirectCase{"Red", "L:100", 200, 60, RED_TEXT, {}},
        DirectCase{"OddColour", "Ag", 3, 5, {200, 100, 50, 0}, {}},
        DirectCase{"TabsLinesReturns", "A\tB\n\nC\rD\tE\nF", 14, 37, WHITE_TEXT, {}},
        DirectCase{"EveryCode", "\x01\x08\x0B\x0C\x0E\x1F\x7F\xC8\xDB\xFF", 0, 0, WHITE_TEXT, {}},
        DirectCase{"RightBottomEdges", "WXYZ", 300, 236, WHITE_TEXT, {}},
        DirectCase{"LeftTopEdges", "WXYZ\nWXYZ", -12, -3, WHITE_TEXT, {}},
        DirectCase{"ScrolledFarLeft", LONG_NAME.c_str(), -1500, 229, WHITE_TEXT, {}},
        DirectCase{"PositionWrapsAt16Bits", "wrap", 65536 + 40, 65536 + 20, WHITE_TEXT, {}},
        DirectCase{
            "ClipRectangle", "clipped text\nover two lines", 20, 20, WHITE_TEXT, {30, 22, 50, 9}},
        DirectCase{"Empty", "", 10, 10, WHITE_TEXT, {}}),
    [](const ::testing::TestParamInfo<DirectCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quorvel::test
