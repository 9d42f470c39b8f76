// Which glyph of the 8x8 font each character of a text is drawn with, and how
// many 8-pixel cells a text takes.
//
// The handheld draws a text's bytes as they are: byte c is glyph c. The
// desktop reads text as UTF-8, as its file names are: a character the font
// has a code page 437 glyph for is drawn with that glyph, every other one
// (and every byte that is not valid UTF-8) as one stand-in glyph. Either way
// a character is one cell, so a line is measured and cut in characters,
// never inside one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel {

enum class TextEncoding { Cp437Bytes, Utf8 };

#ifdef QUORVEL_GP2X
constexpr TextEncoding SCREEN_TEXT = TextEncoding::Cp437Bytes;
#else
constexpr TextEncoding SCREEN_TEXT = TextEncoding::Utf8;
#endif

// The glyph past the font's 256: a hollow box, the mark font renderers
// show for a character they cannot draw. It is no code page 437 character,
// so it never passes for one that a name really holds (a '?' would, and the
// channel rows already use '?' to mark a missing sample).
constexpr int STAND_IN_GLYPH = 256;
extern const uint8_t standInGlyph[8];

// The eight rows of `glyph` (0..255, or STAND_IN_GLYPH).
const uint8_t* glyphRows(int glyph);

// The code page 437 glyph for Unicode character `c`; -1 when the font has
// none. ASCII is itself.
int fontCodeOf(char32_t c);

struct TextChar {
  int glyph;
  int bytes;  // 1 to 4
};

// The first character of the `size` bytes at `text` (size > 0). An invalid
// UTF-8 sequence is read as Unicode advises, one stand-in for each of its
// longest valid beginnings: an overlong form, a surrogate or a sequence cut
// short gives one stand-in per byte that cannot start or go on a character.
TextChar readChar(const char* text, size_t size, TextEncoding encoding = SCREEN_TEXT);

// Characters (cells) in `text`.
size_t textChars(std::string_view text, TextEncoding encoding = SCREEN_TEXT);

// Bytes of the longest start of `text` that holds whole characters only, at
// most `maxChars` of them and at most `maxBytes` bytes.
size_t fitChars(std::string_view text, size_t maxChars, size_t maxBytes = SIZE_MAX,
                TextEncoding encoding = SCREEN_TEXT);

}  // namespace quorvel
