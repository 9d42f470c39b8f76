// How the desktop reads UTF-8 names into font glyphs, and where it cuts them.
#include "ui/glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/font.h"

namespace quorvel {
namespace {

// Short name for the tables below, where it marks a character or a stray byte that has no glyph of
// its own.
constexpr int S = STAND_IN_GLYPH;

// Every character's glyph, read as `encoding` reads it.
std::vector<int> glyphsOf(const std::string& text, TextEncoding encoding) {
  std::vector<int> out;
  for (size_t at = 0; at < text.size();) {
    // The reader gets only the bytes that are left, so it can tell a sequence cut short by the end
    // of the text. It has to report at least one byte per character, or this loop would not end.
    const TextChar c = readChar(text.data() + at, text.size() - at, encoding);
    out.push_back(c.glyph);
    at += static_cast<size_t>(c.bytes);
  }
  return out;
}

struct MapCase {
  const char* name;
  std::string bytes;
  std::vector<int> glyphs;
};
// Without this gtest would print the raw bytes of a failing case; it is found by
// argument-dependent lookup and must stay in the namespace of MapCase.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class Utf8Glyphs : public ::testing::TestWithParam<MapCase> {};

TEST_P(Utf8Glyphs, EachCharacterIsOneGlyph) {
  EXPECT_EQ(glyphsOf(GetParam().bytes, TextEncoding::Utf8), GetParam().glyphs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Glyphs,
    ::testing::Values(MapCase{"Ascii", "Az 09~", {'A', 'z', ' ', '0', '9', '~'}},
                      MapCase{"ControlBytesStayThemselves", "\x01\x7f", {1, 127}},
                      MapCase{"Cafe", "caf\xc3\xa9.wav", {'c', 'a', 'f', 130, '.', 'w', 'a', 'v'}},
                      // u-umlaut, n-tilde, pound, sharp s, A-ring, inverted question mark
                      MapCase{"Latin1Letters",
                              "\xc3\xbc\xc3\xb1\xc2\xa3\xc3\x9f\xc3\x85\xc2\xbf",
                              {129, 164, 156, 225, 143, 168}},
                      // alpha, pi, Sigma, Omega; beta shares the sharp s; mu the micro sign
                      MapCase{"Greek",
                              "\xce\xb1\xcf\x80\xce\xa3\xce\xa9\xce\xb2\xce\xbc",
                              {224, 227, 228, 234, 225, 230}},
                      // box pieces, the full block, the white smiling face
                      MapCase{"BoxAndPictograms",
                              "\xe2\x94\x80\xe2\x95\x9a\xe2\x96\x88\xe2\x98\xba",
                              {196, 200, 219, 1}},
                      // Letters code page 437 lacks: o-slash, e-ogonek, a CJK ideograph, an emoji.
                      MapCase{"LettersTheFontLacks",
                              "\xc3\xb8\xc4\x99\xe4\xb8\xad\xf0\x9f\x8e\xb5",
                              {S, S, S, S}},
                      MapCase{"LoneContinuation",
                              "a\x80"
                              "b",
                              {'a', S, 'b'}},
                      MapCase{"Latin1Byte", "caf\xe9", {'c', 'a', 'f', S}},
                      MapCase{"OverlongSlash", "\xc0\xaf", {S, S}},
                      MapCase{"OverlongThreeBytes", "\xe0\x80\xaf", {S, S, S}},
                      MapCase{"Surrogate", "\xed\xa0\x80", {S, S, S}},
                      MapCase{"PastUnicode", "\xf4\x90\x80\x80\xf5", {S, S, S, S, S}},
                      // A sequence cut short is one stand-in, and the next letter is kept.
                      MapCase{"CutShortBeforeALetter",
                              "\xe2\x94"
                              "a",
                              {S, 'a'}},
                      MapCase{"CutShortAtTheEnd", "a\xf0\x9f\x8e", {'a', S}}),
    [](const auto& info) { return info.param.name; });

TEST(Cp437Glyphs, EveryByteIsItsOwnGlyph) {
  std::string all;
  std::vector<int> codes;
  for (int c = 1; c < 256; ++c) {
    // Where char is signed, the codes from 128 up are negative here. They must still come back as
    // 128 to 255, so this also catches a reader that extends the sign.
    all += static_cast<char>(c);
    codes.push_back(c);
  }
  EXPECT_EQ(glyphsOf(all, TextEncoding::Cp437Bytes), codes);
}

// The stand-in must not pass for a character a name really holds.
TEST(StandIn, LooksLikeNoGlyphOfTheFont) {
  for (int code = 0; code < 256; ++code) {
    int same = 0;
    for (int r = 0; r < 8; ++r) same += fontGlyphs[8 * code + r] == standInGlyph[r];
    // Eight equal rows would make the two drawings the same; a few rows in common are allowed.
    EXPECT_LT(same, 8) << code;
  }
}

// Two limits apply at once, one in characters and one in bytes, and the tighter one decides. The
// result is a byte count, ready to cut the string with. SIZE_MAX leaves the byte limit out of
// play.
struct CutCase {
  const char* name;
  std::string text;
  size_t maxChars, maxBytes;
  size_t keptBytes;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutAtCharacters : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutAtCharacters, KeepsWholeCharactersOnly) {
  const CutCase& c = GetParam();
  EXPECT_EQ(fitChars(c.text, c.maxChars, c.maxBytes, TextEncoding::Utf8), c.keptBytes);
}

// Six bytes and five characters; the wide letter takes the fourth and fifth byte.
const std::string CAFE = "caf\xc3\xa9s";
// A limit of 4 bytes falls inside the wide letter, so only the 3 before it are kept, while 5 bytes
// take it in whole. Two characters of the four-byte case are 1 + 4 = 5 bytes. Invalid bytes count
// as one character each, so a cut may fall between them.
INSTANTIATE_TEST_SUITE_P(Table, CutAtCharacters,
                         ::testing::Values(CutCase{"AllFit", CAFE, 10, SIZE_MAX, 6},
                                           CutCase{"AfterTheWideOne", CAFE, 4, SIZE_MAX, 5},
                                           CutCase{"BeforeTheWideOne", CAFE, 3, SIZE_MAX, 3},
                                           CutCase{"ByteLimitInsideOne", CAFE, 10, 4, 3},
                                           CutCase{"ByteLimitAfterOne", CAFE, 10, 5, 5},
                                           CutCase{"FourByteCharacter",
                                                   "a\xf0\x9f\x8e\xb5"
                                                   "b",
                                                   2, SIZE_MAX, 5},
                                           CutCase{"InvalidBytesAreOneEach",
                                                   "\xff\xfe"
                                                   "a",
                                                   2, SIZE_MAX, 2},
                                           CutCase{"Nothing", CAFE, 0, SIZE_MAX, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(TextChars, CountsCharactersNotBytes) {
  EXPECT_EQ(textChars(CAFE, TextEncoding::Utf8), 5u);
  EXPECT_EQ(textChars(CAFE, TextEncoding::Cp437Bytes), 6u);
  // The unfinished sequence counts as one character and the letter after it as another, matching
  // what the glyph reader gives for the same bytes.
  EXPECT_EQ(textChars("\xe2\x94"
                      "a",
                      TextEncoding::Utf8),
            2u);
}

}  // namespace
}  // namespace quorvel
