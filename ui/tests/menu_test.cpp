/*
 * Checks what the menu screen shows. The first tests call the helpers directly: running time,
 * bounded line formatting and the count of characters up to the right edge. The others set fields
 * of the fixture's song, settings and screen state, call compose(1) and read pixels or text cells
 * back from the back buffer. compose() has to follow each change of state, since the checks see
 * only the last pass. With filenameKeyboard set, the same call draws the keyboard in place of the
 * panel.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/compose.h"
#include "ui/tests/compose_fixture.h"

namespace quorvel::test {
namespace {

// Built on each call because mapped() reads the display surface's pixel format; constants at this
// scope would ask for the screen before main runs.
Uint32 white() { return mapped(255, 255, 255); }
Uint32 green() { return mapped(0, 255, 0); }
Uint32 face() { return mapped(32, 32, 32); }
Uint32 valueFill() { return mapped(50, 50, 50); }

TEST(RunningTime, FromTempoAndLength) {
  struct Case {
    int bpm, lastPattern, h, m, s;
  };
  const Case cases[] = {
      {120, 0, 0, 0, 2},  {120, 99, 0, 3, 20},   {60, 0, 0, 0, 4},
      {7, 0, 0, 0, 34},   {1, 42999, 10, 40, 0},  // 2866 hours wrap to 10
      {0, 5, 0, 0, 0},                            // no tempo, no time (and no division by zero)
      {-120, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const RunningTime t = songRunningTime(c.bpm, c.lastPattern);
    EXPECT_EQ(t.hours, c.h) << c.bpm << " " << c.lastPattern;
    EXPECT_EQ(t.minutes, c.m) << c.bpm << " " << c.lastPattern;
    EXPECT_EQ(t.seconds, c.s) << c.bpm << " " << c.lastPattern;
  }
}

// The limit counts characters of the finished line, prefix included, and zero or less gives an
// empty string. A limit above the buffer's size is capped: 255 bytes hold 254 characters and the
// terminator.
TEST(FormatLine, KeepsWithinBufferAndLimit) {
  char buffer[255];
  EXPECT_STREQ(formatLine(buffer, 40, "C%i:%s", 3, "kick"), "C3:kick");
  EXPECT_STREQ(formatLine(buffer, 5, "latency: %ims", 12), "laten");
  EXPECT_STREQ(formatLine(buffer, 0, "%s", "abc"), "");
  EXPECT_STREQ(formatLine(buffer, -3, "%s", "abc"), "");
  const std::string huge(1000, 'n');
  EXPECT_EQ(std::strlen(formatLine(buffer, 10000, "%s", huge.c_str())), 254u);
  EXPECT_EQ(std::strlen(formatLine(buffer, 29, "Last loaded: %s", huge.c_str())), 29u);
}

// The count is (320 - x) / 8 rounded up, and 0 from x 320 on. At 92 there are 228 pixels left,
// 28.5 cells, so 29 characters.
TEST(FormatLine, CharsToEdgeCountsPartlyVisibleCharacters) {
  struct Case {
    int x, chars;
  };
  for (const Case c : {Case{0, 40}, Case{4, 40}, Case{92, 29}, Case{208, 14}, Case{312, 1},
                       Case{319, 1}, Case{320, 0}, Case{400, 0}}) {
    EXPECT_EQ(charsToEdge(c.x), c.chars) << c.x;
  }
}

TEST_F(ComposeTest, PanelBoxesAndSelectedRow) {
  // Rows -1 and 6 match none of the six boxes, so every border stays green for them.
  for (int row : {-1, 0, 3, 5, 6}) {
    screens.configRow = row;
    compose(1);
    for (int i = 0; i < 6; ++i) {
      const int y = 114 + 16 * i;
      const Uint32 border = i == row ? mapped(255, 0, 0) : green();
      // The inside spans x 210 to 309 and y to y + 11, with the border one pixel outside it. The
      // corner at (209, y - 1) belongs to neither side and keeps the panel's colour.
      EXPECT_EQ(at(210, y - 1), border) << row << " box " << i;
      EXPECT_EQ(at(309, y + 12), border) << row << " box " << i;
      EXPECT_EQ(at(209, y), border) << row << " box " << i;
      EXPECT_EQ(at(310, y + 11), border) << row << " box " << i;
      EXPECT_EQ(at(211, y + 1), valueFill()) << row << " box " << i;
      EXPECT_EQ(at(209, y - 1), face()) << row << " box " << i;
    }
  }
  // Panel ground, target box, randomize button, save button.
  EXPECT_EQ(at(0, 95), ground());
  EXPECT_EQ(at(0, 96), face());
  EXPECT_EQ(at(319, 225), face());
  EXPECT_EQ(at(0, 226), ground());
  EXPECT_EQ(at(210, 209), green());
  EXPECT_EQ(at(255, 215), green());
  EXPECT_EQ(at(273, 209), green());
  EXPECT_EQ(at(310, 215), green());
  EXPECT_EQ(at(2, 226), green());
  EXPECT_EQ(at(149, 230), green());
  EXPECT_TRUE(textAt(backBuffer, "Save configuration", 4, 229, white(), mapped(0, 0, 0)));
  EXPECT_TRUE(textAt(backBuffer, "Rnd!", 277, 212, white(), valueFill()));
}

TEST_F(ComposeTest, PanelLabelsAndValues) {
  // lastPattern is a zero-based index, so 99 shows as 100. The tempo stays as the fixture has it,
  // and the expected 3m:20s holds only at 120 bpm.
  song.lastPattern = 99;
  settings.globalVolume = 200;
  transport.loopPattern = 1;
  transport.loopSong = 0;
  settings.softClipping = 2;  // anything but 1 is off
  editing.muteAll = 1;
  compose(1);
  const char* labels[] = {"Configuration: ",
                          " gp2x global volume: ",
                          " Song length (0h:3m:20s): ",
                          " Loop current pattern: ",
                          " Loop song: ",
                          " Soft clipping: ",
                          " Mute all channels: ",
                          " Randomize:"};
  // Ink only, because the song length label is 26 characters wide: its blank last cell covers x
  // 204 to 211 and overlaps the value box's border at 209.
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(inkAt(backBuffer, labels[i], 4, 100 + 16 * i, white())) << i;
  const char* values[] = {"200", "100 pattern", "on", "off", "off", "on", "C:All"};
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(textAt(backBuffer, values[i], 214, 116 + 16 * i, white(), valueFill())) << i;

  song.lastPattern = 0;
  editing.randomTarget = 2;
  compose(1);
  EXPECT_TRUE(inkAt(backBuffer, " Song length (0h:0m:2s): ", 4, 132, white()));
  EXPECT_TRUE(textAt(backBuffer, "1 pattern", 214, 132, white(), valueFill()));
  EXPECT_TRUE(textAt(backBuffer, "C:2", 214, 212, white(), valueFill()));
  EXPECT_EQ(at(214 + 3 * 8 + 2, 215), valueFill());  // nothing after the number
}

TEST_F(ComposeTest, RandomKindIndicator) {
  const Uint32 red = mapped(200, 0, 0), blue = mapped(0, 0, 255), purple = mapped(128, 0, 128);
  struct Case {
    int kind;
    Uint32 topLeft, topRight, bottomLeft, bottomRight;
  };
  // Kind 8 is the only one whose upper and lower halves differ. The kinds without a colour come
  // after the coloured ones, so they also show that an earlier pass leaves nothing behind.
  const Case cases[] = {
      {1, red, red, red, red},
      {3, blue, blue, blue, blue},
      {4, purple, purple, purple, purple},
      {5, red, blue, red, blue},
      {6, red, purple, red, purple},
      {7, blue, purple, blue, purple},
      {8, red, blue, purple, blue},
      {2, face(), face(), face(), face()},
      {0, face(), face(), face(), face()},
      {9, face(), face(), face(), face()},
  };
  for (const Case& c : cases) {
    editing.randomKind = c.kind;
    compose(1);
    // Corners of the four 6x6 quarters of the 12x12 indicator at (258, 210).
    for (int d : {0, 5}) {
      EXPECT_EQ(at(258 + d, 210 + d), c.topLeft) << c.kind;
      EXPECT_EQ(at(264 + d, 210 + d), c.topRight) << c.kind;
      EXPECT_EQ(at(258 + d, 216 + d), c.bottomLeft) << c.kind;
      EXPECT_EQ(at(264 + d, 216 + d), c.bottomRight) << c.kind;
    }
    EXPECT_EQ(at(270, 215), face()) << c.kind;
    EXPECT_EQ(at(258, 222), face()) << c.kind;
  }
}

TEST_F(ComposeTest, KeyboardKeysAndTexts) {
  screens.filenameKeyboard = true;
  song.songName = "beat";
  compose(1);
  struct Line {
    int y, keys;
  };
  // Keys sit 16 pixels apart, two character cells, so a label string with a blank between letters
  // fits them: key c starts at 12 + 16c and its letter at 14 + 16c.
  for (const Line line : {Line{35, 19}, Line{51, 11}, Line{67, 10}})
    for (int c = 0; c < line.keys; ++c) {
      const int x = 12 + 16 * c;
      EXPECT_EQ(at(x, line.y), face()) << x << ", " << line.y;
      EXPECT_EQ(at(x + 10, line.y + 12), face()) << x << ", " << line.y;
      EXPECT_EQ(at(x - 1, line.y), green()) << x << ", " << line.y;
      EXPECT_EQ(at(x + 11, line.y + 12), green()) << x << ", " << line.y;
      EXPECT_EQ(at(x, line.y - 1), green()) << x << ", " << line.y;
      EXPECT_EQ(at(x + 10, line.y + 13), green()) << x << ", " << line.y;
      EXPECT_EQ(at(x - 1, line.y - 1), ground()) << x << ", " << line.y;
    }
  EXPECT_EQ(at(187, 51), green());
  EXPECT_EQ(at(265, 63), green());
  EXPECT_EQ(at(268, 51), green());
  EXPECT_EQ(at(311, 63), green());
  EXPECT_EQ(at(188, 51), face());
  EXPECT_TRUE(inkAt(backBuffer, "a b c d e f g h i j k l m n o p q r s", 14, 37, white()));
  EXPECT_TRUE(inkAt(backBuffer, "t u v w x y z - _ .   backspace clear", 14, 53, white()));
  EXPECT_TRUE(inkAt(backBuffer, "0 1 2 3 4 5 6 7 8 9", 14, 69, white()));
  EXPECT_TRUE(textAt(backBuffer, "Filename:", 14, 85, white(), ground()));
  EXPECT_TRUE(textAt(backBuffer, "beat", 92, 85, white(), ground()));  // two pixels into the blank
  EXPECT_TRUE(textAt(backBuffer, "[START] To save, [X] To go back", 0, 218, white(), ground()));
  // Nothing loaded yet: no last-loaded box or text; no panel.
  EXPECT_TRUE(noneOf(backBuffer, 0, 100, 320, 110, green()));
  EXPECT_TRUE(noneOf(backBuffer, 0, 100, 320, 110, white()));
}

TEST_F(ComposeTest, KeyboardLastLoadedBox) {
  screens.filenameKeyboard = true;
  song.lastLoadedName = "groove";
  song.loadedOnce = true;  // "Last loaded file: groove": 24 characters
  compose(1);
  // Seven pixels for each of the 24 characters, minus 9, is 159: the face covers x 12 to 170 and
  // the right border is at 171. The text drawn has 19 characters and ends at x 165.
  const int width = 7 * 24 - 9;
  EXPECT_EQ(at(12, 107), green());
  EXPECT_EQ(at(11, 115), green());
  EXPECT_EQ(at(12 + width, 115), green());
  EXPECT_EQ(at(12 + width - 1, 120), face());
  EXPECT_EQ(at(12 + width + 1, 115), ground());
  EXPECT_EQ(at(12, 121), green());
  EXPECT_TRUE(textAt(backBuffer, "Last loaded: groove", 14, 110, white(), face()));
}

// Names far longer than the text buffer are cut to what the line shows.
TEST_F(ComposeTest, KeyboardLongNamesAreClippedAtTheEdge) {
  screens.filenameKeyboard = true;
  song.songName = std::string(30, 'q') + std::string(1000, 'z');
  song.lastLoadedName = std::string(2000, 'w');
  song.loadedOnce = true;
  compose(1);
  // From x 92, 29 characters reach the edge. From x 14 it takes 39, and the 13 of the prefix leave
  // 26 for the name.
  EXPECT_TRUE(textAt(backBuffer, std::string(29, 'q'), 92, 85, white(), ground()));
  EXPECT_TRUE(textAt(backBuffer, "Last loaded: " + std::string(26, 'w'), 14, 110, white(), face()));
  EXPECT_EQ(at(319, 108), face());
  EXPECT_EQ(at(319, 107), green());
}

TEST_F(ComposeTest, EmptyFileNameDrawsNothing) {
  screens.filenameKeyboard = true;
  song.songName = "";
  compose(1);
  EXPECT_TRUE(noneOf(backBuffer, 92, 85, 228, 8, white()));
}

}  // namespace
}  // namespace quorvel::test
