/*
 * Composes the grid screen into a back buffer and compares chosen pixels and texts with the
 * expected colours, then does the same for the overlays that are drawn straight onto the screen.
 * The ComposeTest tests change the song, transport, levels or editing state that the fixture's
 * view points to, and compose again to see the effect. Several of them compose repeatedly into the
 * same buffer, so a drawing left over from the case before would show up as a failure. Positions
 * are worked out from the layout here, with 15 pixels from step to step and 20 from row to row,
 * mostly without asking the code under test.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/compose.h"
#include "ui/glyphs.h"
#include "ui/tests/compose_fixture.h"

namespace quorvel::test {
namespace {

// These are functions because the test environment creates the screen only after namespace-scope
// constants have been initialised.
Uint32 white() { return mapped(255, 255, 255); }
Uint32 green() { return mapped(0, 255, 0); }
Uint32 face() { return mapped(32, 32, 32); }

// Step k's beat mark of row i: top edge pixel.
int markX(int k) { return 84 + 15 * k; }
// The first pixel line of a row's cells. The beat marks begin one line higher, and the cell of
// step k one pixel to the right of markX(k).
int rowY(int i) { return 49 + 20 * i; }

TEST_F(ComposeTest, EmptySongShowsOnlyTheHeader) {
  compose(0);
  EXPECT_EQ(at(0, 0), ground());
  EXPECT_EQ(at(319, 239), ground());
  // The four menu buttons: face, green border, corners left out.
  const int buttons[4][2] = {{1, 30}, {33, 30}, {65, 38}, {105, 38}};
  // Each pair is x and width. The face covers y 22 to 35 and the border lies one pixel outside it,
  // so the button at x 1 with width 30 has its left edge at x 0 and its right edge at x 31.
  for (const auto& b : buttons) {
    EXPECT_EQ(at(b[0], 21), green()) << b[0];
    EXPECT_EQ(at(b[0] + b[1] - 1, 36), green()) << b[0];
    EXPECT_EQ(at(b[0] - 1, 22), green()) << b[0];
    EXPECT_EQ(at(b[0] + b[1], 35), green()) << b[0];
    EXPECT_EQ(at(b[0] + 1, 23), face()) << b[0];
  }
  // The corner where the first button's left and top borders would meet shows the background.
  EXPECT_EQ(at(0, 21), ground());
  // One text runs over all four buttons and the gaps between them, so there is no single ground
  // colour to compare with.
  EXPECT_TRUE(inkAt(backBuffer, "New Del Save Load", 4, 25, white()));
  EXPECT_EQ(at(251, 21), green());
  EXPECT_EQ(at(313, 30), green());
  EXPECT_TRUE(textAt(backBuffer, "NewSong", 254, 25, white(), face()));
  EXPECT_EQ(at(170, 28), mapped(200, 0, 0));  // the note tool's indicator
  // No eraser, no playhead track, no rows.
  EXPECT_EQ(at(60, 42), ground());
  EXPECT_EQ(at(56, 38), ground());
  // Three probes per step: inside the playhead slot, on the slot's top border, and on the top edge
  // of the first row's beat mark.
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(at(markX(k) + 5, 42), ground());
    EXPECT_EQ(at(markX(k) + 5, 41), ground());
    EXPECT_EQ(at(markX(k) + 4, rowY(0) - 1), ground());
  }
  EXPECT_TRUE(noneOf(backBuffer, 0, 46, 320, 194, white()));
}

TEST_F(ComposeTest, NullBackgroundComposesOnBlack) {
  // The fixture fills the back buffer with a dark grey first, so black here means that composing
  // cleared it without a picture.
  composeScreen(screen(), backBuffer, nullptr, view, ScreenMode::Grid);
  EXPECT_EQ(at(0, 0), mapped(0, 0, 0));
  EXPECT_EQ(at(319, 239), mapped(0, 0, 0));
  EXPECT_EQ(at(160, 120), mapped(0, 0, 0));
}

TEST_F(ComposeTest, NullSongComposesAnEmptyGrid) {
  // The header is still drawn without a song, with the same name that a new song shows.
  view.song = nullptr;
  compose(0);
  EXPECT_EQ(at(60, 42), ground());
  EXPECT_TRUE(textAt(backBuffer, "NewSong", 254, 25, white(), face()));
}

TEST_F(ComposeTest, ChannelsBringEraserAndPlayheadTrack) {
  addSample("kick");
  addChannels(1);
  transport.currentStep = 6;
  compose(0);
  EXPECT_EQ(at(60, 42), mapped(200, 200, 200));
  // The eraser's border follows the buttons' pattern: top edge at y 38, left edge at x 55, and the
  // corner between them left as background.
  EXPECT_EQ(at(56, 38), mapped(200, 200, 200));
  EXPECT_EQ(at(55, 39), mapped(200, 200, 200));
  EXPECT_EQ(at(55, 38), ground());
  // All 16 slots empty (black, green border) whatever the current step.
  for (int k = 0; k < 16; ++k) {
    // A slot's inside is 10 by 3 pixels, from y 42 to 44, with the border one pixel around it and
    // its corners left out.
    const int x = 84 + 15 * k;
    for (int dx = 0; dx < 10; ++dx)
      for (int y = 42; y < 45; ++y) ASSERT_EQ(at(x + dx, y), mapped(0, 0, 0)) << k;
    EXPECT_EQ(at(x, 41), green());
    EXPECT_EQ(at(x + 9, 45), green());
    EXPECT_EQ(at(x - 1, 43), green());
    EXPECT_EQ(at(x + 10, 43), green());
    EXPECT_EQ(at(x - 1, 41), ground());
  }
}

TEST_F(ComposeTest, RowsFollowFirstVisibleChannel) {
  for (const char* name : {"kick", "snare", "hat", "clap"}) addSample(name);
  addChannels(12);
  const char* names[4] = {"kick", "snare", "hat", "clap"};
  struct Case {
    int first;
    int rows;
  };
  // At most nine rows fit. Of 12 channels, 7 remain from channel 5 on, 1 from channel 11, and none
  // from 12, which must be accepted as a first channel. Going from nine rows to one also checks
  // that the old rows are gone.
  for (const Case c : {Case{5, 7}, Case{0, 9}, Case{11, 1}, Case{12, 0}}) {
    screens.firstVisibleChannel = c.first;
    compose(0);
    for (int i = 0; i < 9; ++i) {
      const int y = rowY(i);
      if (i < c.rows) {
        const int ch = c.first + i;
        // The bank holds four samples and the fixture hands them out in turn, so channel 5 plays
        // sample 5 % 4 = 1, "snare".
        EXPECT_TRUE(textAt(backBuffer, "C" + std::to_string(ch) + ":" + names[ch % 4], 4, y + 1,
                           white(), ground()))
            << c.first << " row " << i;
        // Step 1 is probed because step 0 begins a beat and has a red mark.
        EXPECT_EQ(at(markX(1) + 4, y - 1), white()) << c.first << " row " << i;
      } else {
        EXPECT_EQ(at(markX(1) + 4, y - 1), ground()) << c.first << " row " << i;
        EXPECT_TRUE(noneOf(backBuffer, 0, y, 320, 19, white())) << c.first << " row " << i;
      }
    }
  }
}

TEST_F(ComposeTest, ValuesMuteBoxAndAdjustedChannelInRed) {
  addSample("bass");
  addChannels(3);
  song.channels[1].mute();
  // These hold the number of the channel being adjusted, not a level: channel 0's volume and both
  // sides of channel 2 turn red.
  levels.volume = 0;
  levels.left = 2;
  levels.right = 2;
  compose(0);
  const Uint32 red = mapped(255, 0, 0);
  struct Row {
    int c;
    const char *v, *l, *r;
    bool redV, redL, redR, muted;
  };
  // A muted channel shows zeros for all three values; the others show what a new channel starts
  // with.
  const Row rows[] = {
      {0, "V:254", "L:127", "R:127", true, false, false, false},
      {1, "V:0", "L:0", "R:0", false, false, false, true},
      {2, "V:254", "L:127", "R:127", false, true, true, false},
  };
  for (const Row& row : rows) {
    const int y = rowY(row.c);
    EXPECT_TRUE(textAt(backBuffer, row.v, 20, y + 11, row.redV ? red : white(), ground()));
    EXPECT_TRUE(textAt(backBuffer, row.l, 68, y + 11, row.redL ? red : white(), ground()));
    EXPECT_TRUE(textAt(backBuffer, row.r, 116, y + 11, row.redR ? red : white(), ground()));
    const Uint32 outline = mapped(128, 128, 255);
    // The mute box is 8 by 8 pixels with its corners drawn, unlike the buttons. Its 6 by 6 inside
    // is grey when muted and otherwise lets the background through.
    EXPECT_EQ(at(4, y + 11), outline);
    EXPECT_EQ(at(11, y + 18), outline);
    EXPECT_EQ(at(4, y + 18), outline);
    EXPECT_EQ(at(3, y + 11), ground());
    for (int dy = 1; dy < 7; ++dy)
      for (int dx = 1; dx < 7; ++dx)
        ASSERT_EQ(at(4 + dx, y + 11 + dy), row.muted ? mapped(128, 128, 128) : ground()) << row.c;
  }
}

TEST_F(ComposeTest, BeatMarksRestartOnEveryRow) {
  addSample("kick");
  addChannels(2);
  struct Case {
    int linesPerBeat;
    std::vector<int> red;
  };
  // Three lines per beat is the case that proves the restart. If the count ran on from row to row,
  // the second row would begin with step 16, and 16 % 3 = 1 would move its red marks. With 1, 4
  // and 16 both ways of counting look alike.
  const Case cases[] = {
      {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {3, {0, 3, 6, 9, 12, 15}},
      {4, {0, 4, 8, 12}},
      {16, {0}},
  };
  for (const Case& c : cases) {
    song.linesPerBeat = c.linesPerBeat;
    compose(0);
    for (int row = 0; row < 2; ++row)
      for (int k = 0; k < 16; ++k) {
        bool isRed = false;
        for (int r : c.red) isRed |= r == k;
        const Uint32 want = isRed ? mapped(255, 0, 0) : white();
        // Top and left edges of the 10x10 mark, outside the step's own outline.
        EXPECT_EQ(at(markX(k) + 5, rowY(row) - 1), want) << c.linesPerBeat << " step " << k;
        EXPECT_EQ(at(markX(k), rowY(row) + 5), want) << c.linesPerBeat << " step " << k;
      }
  }
}

// A rectangle placed relative to the cell's top left pixel, either filled or with only its edge
// drawn.
struct Part {
  int dx, dy, w, h;
  int r, g, b;
  bool outline;
};
struct KindCase {
  int kind;
  std::vector<Part> parts;
};

// Every pixel of a cell and its beat mark: x - 1 .. x + 9, y - 1 .. y + 9.
TEST_F(ComposeTest, EveryStepKindsCellDrawing) {
  const Part red{0, 0, 8, 8, 200, 0, 0, false};
  // The combined kinds split the 8 by 8 cell into halves, and kind 8 splits the left half once
  // more. Kind 0 is a black outline of 10 by 10, larger than the other cells. Kinds 9 to 15 have
  // no drawing, so only the beat mark is left.
  const KindCase cases[] = {
      {0, {{0, 0, 10, 10, 0, 0, 0, true}}},
      {1, {red}},
      {2, {{0, 0, 8, 8, 128, 128, 128, false}}},
      {3, {{0, 0, 8, 8, 0, 0, 255, false}}},
      {4, {{0, 0, 8, 8, 128, 0, 128, false}}},
      {5, {{0, 0, 4, 8, 200, 0, 0, false}, {4, 0, 4, 8, 0, 0, 255, false}}},
      {6, {{0, 0, 4, 8, 200, 0, 0, false}, {4, 0, 4, 8, 128, 0, 128, false}}},
      {7, {{0, 0, 4, 8, 0, 0, 255, false}, {4, 0, 4, 8, 128, 0, 128, false}}},
      {8,
       {{0, 0, 4, 4, 200, 0, 0, false},
        {4, 0, 4, 8, 0, 0, 255, false},
        {0, 4, 4, 4, 128, 0, 128, false}}},
      {9, {}},
      {10, {}},
      {11, {}},
      {12, {}},
      {13, {}},
      {14, {}},
      {15, {}},
  };
  addSample("kick");
  addChannels(1);
  // A second pattern is used so that the steps are read from the pattern on show and not simply
  // from the first one.
  song.lastPattern = 1;
  song.channels[0].patterns.resize(2);
  transport.currentPattern = 1;
  for (const KindCase& c : cases) {
    // Step 0 has a red mark, step 5 a white one, and step 15 reaches the right edge of the screen:
    // its last compared column is 309 + 10 = 319.
    for (int k : {0, 5, 15}) song.channels[0].patterns[1][k].kind = c.kind;
    compose(0);
    for (int k : {0, 5, 15}) {
      const int x = 85 + 15 * k;
      const int y = rowY(0);
      Uint32 want[11][11];
      for (auto& line : want)
        for (auto& p : line) p = ground();
      const Uint32 mark = k == 0 ? mapped(255, 0, 0) : white();
      // The mark is the edge of a 10 by 10 square that starts one pixel up and left of the cell,
      // so it fills indexes 0 and 9 of the expected picture.
      for (int i = 0; i < 10; ++i) want[0][i] = want[9][i] = want[i][0] = want[i][9] = mark;
      // The parts go in after the mark because the outline of kind 0 crosses it at two pixels,
      // [1][9] and [9][1], and black has to win there. The 8 by 8 cells lie inside the mark and do
      // not touch it.
      for (const Part& part : c.parts)
        for (int py = 0; py < part.h; ++py)
          for (int px = 0; px < part.w; ++px) {
            const bool edge = py == 0 || px == 0 || py == part.h - 1 || px == part.w - 1;
            if (!part.outline || edge)
              want[1 + part.dy + py][1 + part.dx + px] = mapped(part.r, part.g, part.b);
          }
      for (int py = 0; py < 11; ++py)
        for (int px = 0; px < 11; ++px) {
          if (x - 1 + px >= 320) continue;
          ASSERT_EQ(at(x - 1 + px, y - 1 + py), want[py][px])
              << "kind " << c.kind << " step " << k << " at (" << px - 1 << ", " << py - 1 << ")";
        }
    }
  }
}

TEST_F(ComposeTest, OnlyTheCurrentPatternIsShown) {
  addSample("kick");
  addChannels(1);
  song.lastPattern = 2;
  song.channels[0].patterns.resize(3);
  // The same step is set to different kinds in two patterns, so the colour tells which pattern was
  // drawn.
  song.channels[0].patterns[0][3].kind = Note;
  song.channels[0].patterns[2][3].kind = Reverse;
  transport.currentPattern = 2;
  compose(0);
  EXPECT_EQ(at(85 + 45 + 3, rowY(0) + 3), mapped(0, 0, 255));
}

// The song keeps five bytes of a sample's name; the desktop shows five
// characters of it, never a letter cut in two.
TEST_F(ComposeTest, RowNameKeepsWholeLetters) {
  song.sampleBank.append(std::make_unique<Sample>("./samples/\xc3\xa9t\xc3\xa9 kick.wav"));
  addChannels(1);
  compose(0);
  const int y = drawnRect(ControlId::StepCells, 0, 0).y + 1;
  // The expected text is in font codes: 0x82 is 130, the glyph of e-acute. The five characters are
  // e-acute, t, e-acute, space and k.
  const std::string shown =
      SCREEN_TEXT == TextEncoding::Utf8 ? "C0:\x82t\x82 k" : "C0:\xc3\xa9t\xc3";
  EXPECT_TRUE(textAt(backBuffer, shown, 4, y + 1, white(), ground()));
}

TEST_F(ComposeTest, BrokenReferencesDrawNoNameAndNoSteps) {
  addSample("kick");
  addChannels(2);
  // One index lies past the end of the one-sample bank and the other below zero. Both must draw
  // the row without a name instead of reaching into the bank.
  song.channels[0].sampleIndex = 7;
  song.channels[1].sampleIndex = -1;
  song.channels[0].patterns[0][2].kind = Note;
  transport.currentPattern = 5;  // beyond the channels' patterns
  compose(0);
  for (int c = 0; c < 2; ++c) {
    const int y = rowY(c);
    EXPECT_TRUE(textAt(backBuffer, "C" + std::to_string(c) + ":", 4, y + 1, white(), ground()));
    // The prefix "C0:" is three characters of 8 pixels from x 4, so a name would begin at x 28.
    EXPECT_TRUE(noneOf(backBuffer, 28, y + 1, 56, 8, white()));
    // The note was set in pattern 0, which is not the current one, so step 2 stays empty while its
    // beat mark is still drawn.
    EXPECT_EQ(at(85 + 30 + 3, y + 3), ground());
    EXPECT_EQ(at(markX(2) + 5, y - 1), white());
  }
}

TEST_F(ComposeTest, NoteIndicatorMovesWithTheTool) {
  struct Case {
    int tool;
    int noteX;
    int framed;  // 1..4, 0 none
  };
  // With tool -1 all four indicators are shown and none is framed. The note indicator sits at x
  // 162 with tool -1 or 1, and one pixel further right when one of the other three is chosen.
  const Case cases[] = {{-1, 162, 0}, {1, 162, 1}, {2, 163, 2}, {3, 163, 3}, {4, 163, 4}};
  const int xs[5] = {0, 0, 181, 200, 219};
  const Uint32 colours[5] = {0, mapped(200, 0, 0), mapped(128, 128, 128), mapped(0, 0, 255),
                             mapped(128, 0, 128)};
  for (const Case& c : cases) {
    editing.stepTool = static_cast<StepTool>(c.tool);
    compose(0);
    for (int t = 1; t <= 4; ++t) {
      const int x = t == 1 ? c.noteX : xs[t];
      const Uint32 edge = t == c.framed ? green() : ground();
      EXPECT_EQ(at(x, 22), colours[t]) << c.tool << " tool " << t;
      EXPECT_EQ(at(x + 13, 35), colours[t]) << c.tool << " tool " << t;
      // The frame lies one pixel outside the 14 by 14 square, with its corner left out.
      EXPECT_EQ(at(x - 1, 28), edge) << c.tool << " tool " << t;
      EXPECT_EQ(at(x + 5, 21), edge) << c.tool << " tool " << t;
      EXPECT_EQ(at(x - 1, 21), ground()) << c.tool << " tool " << t;
    }
  }
  // Any of these values hides all four indicators, not just the frame.
  for (int tool : {0, 5, -2}) {
    editing.stepTool = static_cast<StepTool>(tool);
    compose(0);
    EXPECT_EQ(at(170, 28), ground()) << tool;
    EXPECT_EQ(at(188, 28), ground()) << tool;
    EXPECT_EQ(at(207, 28), ground()) << tool;
    EXPECT_EQ(at(226, 28), ground()) << tool;
  }
}

TEST_F(ComposeTest, OffsetIndicatorWidth) {
  struct Case {
    int tool;
    int percent;
    int width;
    const char* text;  // nullptr: no number
  };
  // The width is 8 pixels a digit plus 2, but not under 14: "7" would need 10 and gets 14, "42"
  // gets 18 and "100" gets 26. With another tool the number is not drawn and the width stays 14,
  // whatever the percentage.
  const Case cases[] = {
      {4, 0, 14, "0"},     {4, 7, 14, "7"},      {4, 9, 14, "9"},
      {4, 10, 18, "10"},   {4, 42, 18, "42"},    {4, 99, 18, "99"},
      {4, 100, 26, "100"}, {1, 42, 14, nullptr}, {-1, 100, 14, nullptr},
  };
  const Uint32 purple = mapped(128, 0, 128);
  for (const Case& c : cases) {
    editing.stepTool = static_cast<StepTool>(c.tool);
    editing.offsetPercent = c.percent;
    compose(0);
    EXPECT_EQ(at(219 + c.width - 1, 35), purple) << c.percent;
    // The pixel just right of the square is the frame when this tool is chosen and background when
    // it is not; the one after it is background both ways.
    EXPECT_EQ(at(219 + c.width, 35), c.text ? green() : ground()) << c.percent;
    EXPECT_EQ(at(219 + c.width + 1, 35), ground()) << c.percent;
    if (c.text) {
      EXPECT_TRUE(inkAt(backBuffer, c.text, 220, 25, white())) << c.percent;
    } else {
      EXPECT_TRUE(noneOf(backBuffer, 219, 22, 30, 14, white())) << c.percent;
    }
  }
}

class Overlays : public ::testing::Test {
 protected:
  // The overlays go onto the one screen surface that all tests share, so it is blacked out before
  // each test.
  void SetUp() override { screen().fillRect(0, 0, 320, 240, 0, 0, 0); }
  SDL_Surface* video() { return screen().getVideoSurface(); }
};

TEST_F(Overlays, PlayheadSlot) {
  const Uint32 yellow = mapped(255, 255, 0);
  struct Case {
    int step, x;
  };
  // The lit slot is the one before the current step: step 1 lights slot 0 at x 84, step 7 lights
  // slot 6 at 84 + 90 = 174, and step 0 wraps round to slot 15 at 84 + 225 = 309.
  for (const Case c : {Case{0, 309}, Case{1, 84}, Case{15, 294}, Case{7, 174}}) {
    screen().fillRect(0, 0, 320, 240, 0, 0, 0);
    drawPlayhead(screen(), c.step);
    // The window reaches two pixels past the slot on every side, so a playhead that is too large
    // or shifted also fails.
    for (int y = 40; y < 47; ++y)
      for (int x = c.x - 2; x < c.x + 12 && x < 320; ++x) {
        const bool in = x >= c.x && x < c.x + 10 && y >= 42 && y < 45;
        ASSERT_EQ(pixelAt(video(), x, y) == yellow, in) << c.step << " (" << x << ", " << y << ")";
      }
  }
}

TEST_F(Overlays, InformationLineAndLatency) {
  Song song;
  song.linesPerBeat = 3;
  song.bpm = 133;
  Transport transport;
  Screens screens;
  LevelSelection levels;
  Editing editing;
  View view;
  view.song = &song;
  view.transport = &transport;
  view.screens = &screens;
  view.levels = &levels;
  view.editing = &editing;
  transport.currentPattern = 12;
  transport.currentStep = 7;
  drawInformationLine(screen(), view);
  EXPECT_TRUE(textAt(video(), "Pat:12-16th:7-LPB:3-BPM:133", 92, 10, mapped(255, 255, 255),
                     mapped(0, 0, 0)));
  drawLatency(screen(), 17);
  EXPECT_TRUE(textAt(video(), "latency: 17ms", 208, 229, mapped(255, 255, 255), mapped(0, 0, 0)));
}

TEST_F(Overlays, LongInformationLineIsClippedAtTheEdge) {
  Song song;
  song.bpm = 2147483647;
  Transport transport;
  Screens screens;
  LevelSelection levels;
  Editing editing;
  View view;
  view.song = &song;
  view.transport = &transport;
  view.screens = &screens;
  view.levels = &levels;
  view.editing = &editing;
  transport.currentPattern = -2147483647;
  drawInformationLine(screen(), view);
  // The 43 characters need 344 pixels from x 92, but only 228 are left on the screen, room for 28
  // whole ones. Drawing must stop at the edge, and the extreme values must still be formatted in
  // full.
  EXPECT_TRUE(textAt(video(), "Pat:-2147483647-16th:0-LPB:4-BPM:2147483647", 92, 10,
                     mapped(255, 255, 255), mapped(0, 0, 0)));
}

}  // namespace
}  // namespace quorvel::test
