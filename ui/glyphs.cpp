/*
 * Turns text into glyph numbers and counts or cuts it in cells. readChar decodes one character and
 * reports how many bytes it took, asking fontCodeOf for the glyph of a decoded UTF-8 character;
 * textChars and fitChars step through a text with it, so measuring and cutting split the bytes the
 * same way. glyphRows then gives the bitmap for a glyph number. Nothing here keeps state between
 * calls.
 */
#include "ui/glyphs.h"

#include <algorithm>
#include <iterator>

#include "ui/font.h"

namespace quorvel {

namespace {

// One pair of the lookup table: a Unicode character and the number of the font glyph that draws
// it. Several characters may share a code, but each has a single entry.
struct FontCode {
  char32_t unicode;
  uint8_t code;
};

// The characters above ASCII the font draws: code page 437's letters, signs,
// Greek and box pieces, and its pictograms for the control codes; with the
// letters that share a glyph with one of them (beta and sharp s, mu and micro
// sign, ohm and omega, n-ary sum and sigma, element-of and epsilon). In
// Unicode order, for the binary search.
constexpr FontCode FONT_CODES[] = {
    {0x00A0, 255}, {0x00A1, 173}, {0x00A2, 155}, {0x00A3, 156}, {0x00A5, 157}, {0x00A7, 21},
    {0x00AA, 166}, {0x00AB, 174}, {0x00AC, 170}, {0x00B0, 248}, {0x00B1, 241}, {0x00B2, 253},
    {0x00B5, 230}, {0x00B6, 20},  {0x00B7, 250}, {0x00BA, 167}, {0x00BB, 175}, {0x00BC, 172},
    {0x00BD, 171}, {0x00BF, 168}, {0x00C4, 142}, {0x00C5, 143}, {0x00C6, 146}, {0x00C7, 128},
    {0x00C9, 144}, {0x00D1, 165}, {0x00D6, 153}, {0x00DC, 154}, {0x00DF, 225}, {0x00E0, 133},
    {0x00E1, 160}, {0x00E2, 131}, {0x00E4, 132}, {0x00E5, 134}, {0x00E6, 145}, {0x00E7, 135},
    {0x00E8, 138}, {0x00E9, 130}, {0x00EA, 136}, {0x00EB, 137}, {0x00EC, 141}, {0x00ED, 161},
    {0x00EE, 140}, {0x00EF, 139}, {0x00F1, 164}, {0x00F2, 149}, {0x00F3, 162}, {0x00F4, 147},
    {0x00F6, 148}, {0x00F7, 246}, {0x00F9, 151}, {0x00FA, 163}, {0x00FB, 150}, {0x00FC, 129},
    {0x00FF, 152}, {0x0192, 159}, {0x0393, 226}, {0x0398, 233}, {0x03A3, 228}, {0x03A6, 232},
    {0x03A9, 234}, {0x03B1, 224}, {0x03B2, 225}, {0x03B4, 235}, {0x03B5, 238}, {0x03BC, 230},
    {0x03C0, 227}, {0x03C3, 229}, {0x03C4, 231}, {0x03C6, 237}, {0x2022, 7},   {0x203C, 19},
    {0x207F, 252}, {0x20A7, 158}, {0x2126, 234}, {0x2190, 27},  {0x2191, 24},  {0x2192, 26},
    {0x2193, 25},  {0x2194, 29},  {0x2195, 18},  {0x21A8, 23},  {0x2208, 238}, {0x2211, 228},
    {0x2219, 249}, {0x221A, 251}, {0x221E, 236}, {0x221F, 28},  {0x2229, 239}, {0x2248, 247},
    {0x2261, 240}, {0x2264, 243}, {0x2265, 242}, {0x2302, 127}, {0x2310, 169}, {0x2320, 244},
    {0x2321, 245}, {0x2500, 196}, {0x2502, 179}, {0x250C, 218}, {0x2510, 191}, {0x2514, 192},
    {0x2518, 217}, {0x251C, 195}, {0x2524, 180}, {0x252C, 194}, {0x2534, 193}, {0x253C, 197},
    {0x2550, 205}, {0x2551, 186}, {0x2552, 213}, {0x2553, 214}, {0x2554, 201}, {0x2555, 184},
    {0x2556, 183}, {0x2557, 187}, {0x2558, 212}, {0x2559, 211}, {0x255A, 200}, {0x255B, 190},
    {0x255C, 189}, {0x255D, 188}, {0x255E, 198}, {0x255F, 199}, {0x2560, 204}, {0x2561, 181},
    {0x2562, 182}, {0x2563, 185}, {0x2564, 209}, {0x2565, 210}, {0x2566, 203}, {0x2567, 207},
    {0x2568, 208}, {0x2569, 202}, {0x256A, 216}, {0x256B, 215}, {0x256C, 206}, {0x2580, 223},
    {0x2584, 220}, {0x2588, 219}, {0x258C, 221}, {0x2590, 222}, {0x2591, 176}, {0x2592, 177},
    {0x2593, 178}, {0x25A0, 254}, {0x25AC, 22},  {0x25B2, 30},  {0x25BA, 16},  {0x25BC, 31},
    {0x25C4, 17},  {0x25CB, 9},   {0x25D8, 8},   {0x25D9, 10},  {0x263A, 1},   {0x263B, 2},
    {0x263C, 15},  {0x2640, 12},  {0x2642, 11},  {0x2660, 6},   {0x2663, 5},   {0x2665, 3},
    {0x2666, 4},   {0x266A, 13},  {0x266B, 14},
};

}  // namespace

const uint8_t standInGlyph[8] = {0xFE, 0x82, 0x82, 0x82, 0x82, 0x82, 0xFE, 0x00};

const uint8_t* glyphRows(int glyph) {
  return glyph == STAND_IN_GLYPH ? standInGlyph : fontGlyphs + 8 * (glyph & 255);
}

int fontCodeOf(char32_t c) {
  // Control codes take this path too, so byte 10 yields glyph 10 and is not treated as a line
  // break.
  if (c < 0x80) return static_cast<int>(c);
  const auto* end = std::end(FONT_CODES);
  const auto* at = std::lower_bound(std::begin(FONT_CODES), end, c,
                                    [](const FontCode& f, char32_t u) { return f.unicode < u; });
  // The search stops at the first entry not below c, which need not be c itself: 0x00E9 finds its
  // own entry and gives 130, while 0x00A4 lands on 0x00A5 and gives -1. Past the last entry there
  // is nothing to compare, hence the test against end first.
  return at != end && at->unicode == c ? at->code : -1;
}

TextChar readChar(const char* text, size_t size, TextEncoding encoding) {
  const auto* s = reinterpret_cast<const uint8_t*>(text);
  const uint8_t lead = s[0];
  if (encoding == TextEncoding::Cp437Bytes || lead < 0x80) return {lead, 1};
  // C0 and C1 only start overlong forms; F5 and up, code points past U+10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return {STAND_IN_GLYPH, 1};
  const int more = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF.
  uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  // The mask keeps the lead byte's payload: five, four or three bits for one, two or three
  // following bytes. For C3 A9 that leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9, drawn
  // with glyph 130.
  char32_t c = lead & (0x3F >> more);
  for (int i = 1; i <= more; ++i) {
    if (static_cast<size_t>(i) >= size || s[i] < low || s[i] > high) return {STAND_IN_GLYPH, i};
    c = (c << 6) | (s[i] & 0x3F);
    // Only the second byte has a narrowed range; later ones may be anything from 0x80 to 0xBF.
    low = 0x80;
    high = 0xBF;
  }
  const int code = fontCodeOf(c);
  return {code < 0 ? STAND_IN_GLYPH : code, more + 1};
}

size_t textChars(std::string_view text, TextEncoding encoding) {
  size_t chars = 0;
  // readChar takes at least one byte and no more than remain, so the loop ends exactly at the end
  // of the text. A zero byte counts as a character like any other.
  for (size_t at = 0; at < text.size(); ++chars)
    at += static_cast<size_t>(readChar(text.data() + at, text.size() - at, encoding).bytes);
  return chars;
}

size_t fitChars(std::string_view text, size_t maxChars, size_t maxBytes, TextEncoding encoding) {
  size_t at = 0;
  for (size_t chars = 0; chars < maxChars && at < text.size(); ++chars) {
    const size_t next =
        at + static_cast<size_t>(readChar(text.data() + at, text.size() - at, encoding).bytes);
    // A character that would cross the byte limit is left out whole: with maxBytes 4, a two-byte
    // character followed by a three-byte one gives 2.
    if (next > maxBytes) break;
    at = next;
  }
  return at;
}

}  // namespace quorvel
