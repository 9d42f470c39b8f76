// Pointer regions of the grid and the configuration panel, and drag painting,
// on a started App.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/tests/test_support.h"

namespace quorvel {
namespace {

// Centre of step cell s in grid row r, and of the level parts of a row.
int cellX(int s) { return clickArea(ControlId::StepCells, s).centreX(); }
int cellY(int r) { return clickArea(ControlId::StepCells, 0, r).centreY(); }
// Mute boxes and the V, L and R parts are clicked at this height, which comes from the volume
// control's own area and not from the step cells'.
int lineY(int r) { return clickArea(ControlId::VolumeLevel, 0, r).centreY(); }

// Most tests set the pointer and call one handler directly, which leaves out the event queue; the
// ones using click() and runPasses() go through whole passes. A direct call changes state only, so
// a test that reads pixels has to compose or run a pass first.
class PointerTest : public test::AppFixture {
 protected:
  void at(int x, int y) {
    app->pointer.x = x;
    app->pointer.y = y;
  }
  // The B form writes cells and mute boxes itself, which the mouse form leaves to the held-button
  // check. Nothing is composed here, so check state after it, not pixels.
  void gridB(int x, int y) {
    at(x, y);
    gridClick(*app, true);
  }
  void gridMouse(int x, int y) {
    at(x, y);
    gridClick(*app, false);
    composeMarked(*app);  // as the pass that handled the click would
  }
  // One event seen by the held-button check at time t with the given mouse
  // mask, as a pass that starts at t computes it.
  void heldAt(uint32_t t, int x, int y, uint8_t mask) {
    at(x, y);
    seams.mouseMask = mask;
    // sinceArm is worked out before the check runs, because the check itself may move lastArm.
    // Keep t at or after lastArm: the difference starts from an unsigned time.
    app->pass.now = t;
    app->pass.sinceArm = t - app->painting.lastArm;
    heldButtonCheck(*app);
  }
  int32_t kind(int c, int s) {
    return app->song.channels[static_cast<size_t>(c)].patterns[0][s].kind;
  }
  // The first 16 steps of pattern 0, so that one comparison shows both cells that were missed and
  // cells written by mistake.
  std::vector<int32_t> row(int c) {
    std::vector<int32_t> out;
    for (int s = 0; s < 16; ++s) out.push_back(kind(c, s));
    return out;
  }
  void menu(int x, int y) {
    // Set on each call because some menu clicks (saving, RND) go back to the grid, and the next
    // click would then start on the wrong screen.
    app->screens.mode = ScreenMode::Menu;
    at(x, y);
    menuClick(*app);
    composeMarked(*app);  // as the pass that handled the click would
  }
  // Binary mode keeps the line ends as written, so the exact bytes can be compared. A file that
  // cannot be opened gives an empty string.
  std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(PointerTest, DraggingFromAnEmptyCellFillsTheRowAndDraggingBackKeepsIt) {
  addTestChannel();
  uint32_t t = 20000;
  app->painting.lastArm = 0;
  // The button stays down for both directions. The first cell decides the kind, Note, and the
  // cells after it take that kind instead of toggling; otherwise the way back would empty the row
  // again.
  for (int s = 0; s < 16; ++s) heldAt(t += 10, cellX(s), cellY(0), SDL_BUTTON(1));
  EXPECT_EQ(row(0), std::vector<int32_t>(16, Note));
  for (int s = 15; s >= 0; --s) heldAt(t += 10, cellX(s), cellY(0), SDL_BUTTON(1));
  EXPECT_EQ(row(0), std::vector<int32_t>(16, Note));
  EXPECT_FALSE(app->painting.armed);
  runPasses(1);
  EXPECT_EQ(backPixel(cellX(7), cellY(0)), rgb(200, 0, 0));
}

TEST_F(PointerTest, DraggingFromANoteEmptiesTheCellsPassed) {
  addTestChannel();
  // Steps 4, 7 and 8 are empty on purpose. The drag from 3 to 8 takes Empty from its first cell,
  // so they must stay empty and not turn into notes.
  for (int s : {3, 5, 6}) app->song.channels[0].patterns[0][s].kind = Note;
  app->painting.lastArm = 0;
  uint32_t t = 20000;
  for (int s = 3; s <= 8; ++s) heldAt(t += 10, cellX(s), cellY(0), SDL_BUTTON(1));
  EXPECT_EQ(row(0), std::vector<int32_t>(16, Empty));
}

TEST_F(PointerTest, ThirdQuickTapRepeatsTheKindInsteadOfApplyingTheTool) {
  addTestChannel();
  app->painting.lastArm = 0;  // armed long before
  app->painting.armed = true;
  const uint32_t t0 = 50000;
  struct Tap {
    uint32_t press;
    int32_t after;  // the cell's kind after the press
  };
  // Releases follow at 100, 300 and 500. The one at 100 re-arms, as the last arming was long ago,
  // so the press at 200 toggles Note to Empty. The one at 300 is only 200 ms after that arming, so
  // the press at 400 finds the tool unarmed and writes Empty again.
  const Tap taps[] = {{0, Note}, {200, Empty}, {400, Empty}};
  for (const Tap& tap : taps) {
    heldAt(t0 + tap.press, cellX(2), cellY(0), SDL_BUTTON(1));
    EXPECT_EQ(kind(0, 2), tap.after) << "tap at " << tap.press;
    heldAt(t0 + tap.press + 100, cellX(2), cellY(0), 0);
  }
  // The release at 300 came too early; the one at 500 re-arms.
  EXPECT_EQ(app->painting.lastArm, t0 + 500);
  EXPECT_TRUE(app->painting.armed);
}

// A release re-arms the tool only once 380 ms have passed since the last
// arming; the boundary itself counts.
TEST_F(PointerTest, ReleaseRearmsFrom380ms) {
  addTestChannel();
  const struct {
    uint32_t after;
    bool armed;
  } cases[] = {{379, false}, {380, true}, {381, true}};
  for (const auto& c : cases) {
    // Both fields are set anew for each case, since a release that re-arms also moves lastArm.
    app->painting.lastArm = 50000;
    app->painting.armed = false;
    heldAt(50000 + c.after, cellX(2), cellY(0), 0);
    EXPECT_EQ(app->painting.armed, c.armed) << c.after << " ms";
  }
}

// B reaches a cell from the top-left pixel of its outline to one pixel past
// its bottom-right one, and no further.
TEST_F(PointerTest, CellAreaEdges) {
  addTestChannel();
  addTestChannel();
  const struct {
    int x, y;
    // Step s starts at x = 84 + 15 * s and takes clicks up to 10 pixels further: step 15 starts at
    // 309, so 319 still hits and 320 misses. The second channel shows that a click lands in its
    // own row.
    int channel, step;  // the cell written, -1 none
  } cases[] = {
      {84, 48, 0, 0}, {94, 58, 0, 0},  {84, 47, -1, -1}, {84, 59, -1, -1}, {83, 53, -1, -1},
      {99, 53, 0, 1}, {114, 68, 1, 2}, {309, 48, 0, 15}, {319, 58, 0, 15}, {320, 53, -1, -1},
  };
  for (const auto& c : cases) {
    // A note left by the previous click would be counted as a wrong cell, and a second click on
    // the same cell would toggle it back.
    for (Channel& ch : app->song.channels) ch.patterns[0] = Pattern{};
    gridB(c.x, c.y);
    for (int ch = 0; ch < 2; ++ch)
      for (int s = 0; s < 16; ++s)
        EXPECT_EQ(kind(ch, s), ch == c.channel && s == c.step ? Note : Empty)
            << "click at " << c.x << "," << c.y << ": C" << ch << " step " << s;
  }
}

TEST_F(PointerTest, ThreeQuickTapsThroughTheMainLoop) {
  addTestChannel();
  app->painting.rearmOnRelease = false;  // the handheld's rule; the desktop re-arms on release
  advance(1000);
  // The same rhythm as the direct test above: each release comes 100 ms after its press, and the
  // next press 100 ms later.
  for (int32_t expected : {Note, Empty, Empty}) {
    click(cellX(2), cellY(0));
    EXPECT_EQ(kind(0, 2), expected);
    advance(100);
    runPasses(1);  // the release
    advance(100);
  }
  runPasses(1);
  // Step 3 was never touched, so matching it shows step 2 drawn as empty without naming a colour.
  EXPECT_EQ(backPixel(cellX(2), cellY(0)), backPixel(cellX(3), cellY(0)));
}

TEST_F(PointerTest, HeldButtonOnTheMenuScreenNeitherPaintsNorArms) {
  addTestChannel();
  app->screens.mode = ScreenMode::Menu;
  app->painting.armed = true;
  heldAt(60000, cellX(0), cellY(0), SDL_BUTTON(1));
  EXPECT_EQ(kind(0, 0), Empty);
  // Still armed: the press was ignored altogether and did not use up the arming.
  EXPECT_TRUE(app->painting.armed);
}

TEST_F(PointerTest, HeldMuteBoxTogglesOnlyWhenArmed) {
  addTestChannel();
  app->painting.lastArm = 0;
  // The first press toggles and disarms. Without that, each pass with the button held would flip
  // the mute again.
  heldAt(30000, 8, lineY(0), SDL_BUTTON(1));
  EXPECT_EQ(app->song.channels[0].muted, 1);
  heldAt(30010, 8, lineY(0), SDL_BUTTON(1));  // still held: not armed
  EXPECT_EQ(app->song.channels[0].muted, 1);
}

TEST_F(PointerTest, BOnANoteEmptiesItAndBAgainRestoresIt) {
  addTestChannel();
  app->song.channels[0].patterns[0][4].kind = Note;
  app->painting.armed = true;
  gridB(cellX(4), cellY(0));
  EXPECT_EQ(kind(0, 4), Empty);
  gridB(cellX(4), cellY(0));
  EXPECT_EQ(kind(0, 4), Note);
  // Unlike a held mouse press, B does not use up the arming, so it can toggle every time.
  EXPECT_TRUE(app->painting.armed);
}

TEST_F(PointerTest, BWithTheEraserClearsEvenWhenNotArmed) {
  addTestChannel();
  app->song.channels[0].patterns[0][1].kind = NoteReverse;
  app->editing.stepTool = StepTool::Eraser;
  app->painting.armed = false;
  // With the tool unarmed, a click that repeated the last kind would write Note here; only the
  // eraser's own rule gives Empty.
  app->painting.kind = Note;
  gridB(cellX(1), cellY(0));
  EXPECT_EQ(kind(0, 1), Empty);
}

TEST_F(PointerTest, MouseFormLeavesCellsAndMuteBoxesToTheHeldCheck) {
  addTestChannel();
  // The held-button check acts on the same press, so a click handled in both places could toggle
  // twice.
  gridMouse(cellX(0), cellY(0));
  gridMouse(8, lineY(0));
  EXPECT_EQ(kind(0, 0), Empty);
  EXPECT_EQ(app->song.channels[0].muted, 0);
  gridB(8, lineY(0));
  EXPECT_EQ(app->song.channels[0].muted, 1);
}

TEST_F(PointerTest, LevelPartsSelectForTheVolumeKeys) {
  for (int i = 0; i < 3; ++i) addTestChannel();
  // Scrolled by one, so drawn row 0 is channel 1 and row 1 is channel 2. The expected values below
  // are channel indices, not rows, and -1 means nothing is selected.
  app->screens.firstVisibleChannel = 1;
  struct Case {
    int x;
    int row;
    int32_t volume, left, right;
  };
  const Case cases[] = {
      {20, 0, 1, -1, -1},
      {60, 1, 2, -1, -1},
      {68, 1, -1, 2, -1},
      {108, 0, -1, 1, -1},
      {116, 0, -1, -1, 1},
      {156, 1, -1, -1, 2},
      // the gap between V and L deselects
      {64, 0, -1, -1, -1},
  };
  for (const Case& c : cases) {
    gridMouse(c.x, lineY(c.row));
    EXPECT_EQ(app->levels.volume, c.volume) << c.x << "," << c.row;
    EXPECT_EQ(app->levels.left, c.left) << c.x << "," << c.row;
    EXPECT_EQ(app->levels.right, c.right) << c.x << "," << c.row;
  }
  // This selects the volume of channel 2, drawn in row 1 with its text at y 80. Row 0, at y 60,
  // keeps the normal colour.
  gridMouse(40, lineY(1));
  runPasses(1);
  EXPECT_FALSE(videoShowsText("V:254", 20, 80));  // the selected value is drawn red
  EXPECT_TRUE(videoShowsText("V:254", 20, 60));
}

TEST_F(PointerTest, VOfAMutedChannelOnlyDeselects) {
  addTestChannel();
  addTestChannel();
  app->song.channels[1].mute();
  // A selection made beforehand, so that the deselecting can be seen.
  app->levels.left = 0;
  gridB(40, lineY(1));
  EXPECT_EQ(app->levels.volume, -1);
  EXPECT_EQ(app->levels.left, -1);
  EXPECT_EQ(app->song.channels[1].muted, 1);
}

TEST_F(PointerTest, DelAndEraserButtonsNeedAChannel) {
  // A tool other than the eraser, so that a click wrongly accepted without channels would show.
  app->editing.stepTool = StepTool::Reverse;
  gridB(48, 30);
  EXPECT_FALSE(app->lines.deleteSelector);
  gridB(68, 43);
  EXPECT_EQ(app->editing.stepTool, StepTool::Reverse);

  addTestChannel();
  app->painting.kind = Note;
  gridB(48, 30);
  EXPECT_TRUE(app->lines.deleteSelector);
  gridMouse(68, 43);
  EXPECT_EQ(app->editing.stepTool, StepTool::Eraser);
  EXPECT_EQ(app->painting.kind, 0);
  EXPECT_EQ(app->status.text, "Step eraser selected.");
}

TEST_F(PointerTest, TopBarButtonsToggleTheirFlags) {
  struct Case {
    int x;
    // Returns a reference into the App, so each case can read its own flag before and after the
    // click.
    bool& (*flag)(App&);
  };
  // The delete button does nothing without a channel.
  addTestChannel();
  bool& (*sampleBrowser)(App&) = [](App& a) -> bool& { return a.lines.sampleBrowser; };
  bool& (*deleteSelector)(App&) = [](App& a) -> bool& { return a.lines.deleteSelector; };
  bool& (*filenameKeyboard)(App&) = [](App& a) -> bool& { return a.screens.filenameKeyboard; };
  bool& (*songBrowser)(App&) = [](App& a) -> bool& { return a.lines.songBrowser; };
  bool& (*newSongQuestion)(App&) = [](App& a) -> bool& { return a.lines.newSongQuestion; };
  const Case cases[] = {{1, sampleBrowser},     {31, sampleBrowser}, {33, deleteSelector},
                        {65, filenameKeyboard}, {143, songBrowser},  {251, newSongQuestion},
                        {313, newSongQuestion}};
  for (const Case& c : cases) {
    // Two flags appear twice in the table, and their second click switches them back, so each is
    // compared with its earlier value and not with true.
    const bool before = c.flag(*app);
    app->levels.volume = 0;
    gridMouse(c.x, 29);
    EXPECT_NE(c.flag(*app), before) << "x " << c.x;
    EXPECT_EQ(app->levels.volume, -1);
  }
}

TEST_F(PointerTest, ToolSquaresSelectTheirTool) {
  const struct {
    int x;
    StepTool tool;
    const char* text;
  } cases[] = {{162, StepTool::Note, "Note mode selected."},
               {195, StepTool::NoteOff, "Note off selected."},
               {198, StepTool::Reverse, "Sample reverse selected."},
               {231, StepTool::Offset, "Sample offset selected."}};
  for (const auto& c : cases) {
    gridMouse(c.x, 37);
    EXPECT_EQ(app->editing.stepTool, c.tool);
    EXPECT_EQ(app->status.text, c.text);
  }
  app->editing.stepTool = StepTool::NoteOff;
  gridMouse(178, 30);  // between two squares
  EXPECT_EQ(app->editing.stepTool, StepTool::NoteOff);
}

TEST_F(PointerTest, HeaderStripCancelsTheQuitQuestionAcrossTheScreen) {
  for (int x : {0, 100, 200, 320}) {
    app->screens.quitPending = true;
    gridMouse(x, 10);
    EXPECT_FALSE(app->screens.quitPending) << "x " << x;
  }
  app->screens.quitPending = true;
  gridMouse(160, 21);
  EXPECT_TRUE(app->screens.quitPending);
}

TEST_F(PointerTest, ClickBelowTheNinthRowDoesNothing) {
  // Two channels more than the nine drawn rows, so a click at y 230 would have a channel to hit if
  // the row were not limited.
  for (int i = 0; i < 11; ++i) addTestChannel();
  app->levels.volume = 3;
  for (int s : {0, 5, 15}) {
    gridB(cellX(s), 230);
    // A full second after the last arming, so it is not the 380 ms wait that holds the press back.
    heldAt(app->painting.lastArm + 1000, cellX(s), 230, SDL_BUTTON(1));
  }
  for (int c = 0; c < 11; ++c) EXPECT_EQ(row(c), std::vector<int32_t>(16, Empty)) << c;
  // The scan still deselects (no level part was hit in the drawn rows).
  EXPECT_EQ(app->levels.volume, -1);
  // The ninth row itself reacts.
  app->painting.armed = true;
  gridB(cellX(0), cellY(8));
  EXPECT_EQ(kind(8, 0), Note);
}

TEST_F(PointerTest, ConfigurationRows) {
  addTestChannel();
  struct Case {
    int row;
    int32_t configRow;
    bool loopPattern, loopSong;
    int32_t softClipping, muteAll;
  };
  // From loopPattern on, loopSong off, soft clipping 0, mute all 0.
  const Case cases[] = {
      {0, 0, true, false, 0, 0},  {1, 1, true, false, 0, 0},  {2, -1, false, false, 0, 0},
      {2, -1, true, false, 0, 0}, {3, -1, false, true, 0, 0}, {2, -1, true, false, 0, 0},
      {4, -1, true, false, 1, 0}, {4, -1, true, false, 0, 0}, {5, -1, true, false, 0, 1},
      {6, -1, true, false, 0, 1}, {7, -1, true, false, 0, 1},  // below the rows: none
  };
  app->transport.loopPattern = true;
  app->transport.loopSong = false;
  for (const Case& c : cases) {
    menu(256, 114 + 16 * c.row);  // between the randomizer boxes
    EXPECT_EQ(app->screens.configRow, c.configRow) << "row " << c.row;
    EXPECT_EQ(app->transport.loopPattern, c.loopPattern) << "row " << c.row;
    EXPECT_EQ(app->transport.loopSong, c.loopSong) << "row " << c.row;
    EXPECT_EQ(app->settings.softClipping, c.softClipping) << "row " << c.row;
    // The audio side holds its own copy of the setting, which has to change with the click.
    EXPECT_EQ(app->audio.softClipping.load(), c.softClipping) << "row " << c.row;
    EXPECT_EQ(app->editing.muteAll, c.muteAll) << "row " << c.row;
    EXPECT_EQ(app->screens.mode, ScreenMode::Menu);
  }
}

TEST_F(PointerTest, RowTwoShowsItsNewWordsAtOnce) {
  app->transport.loopPattern = false;
  app->transport.loopSong = true;
  // y 146 is row 2 (114 + 16 * 2). Turning loopPattern on turns loopSong off, so the word in row
  // 3, at y 164, has to be redrawn too.
  menu(210, 146);
  runPasses(1);
  EXPECT_TRUE(videoShowsText("on", 214, 148));
  EXPECT_FALSE(videoShowsText("on", 214, 164));
  EXPECT_TRUE(videoShowsText("off", 214, 164));
}

TEST_F(PointerTest, MuteAllRowNeedsAChannel) {
  // The same spot turns mute all on in ConfigurationRows, where a channel exists.
  menu(260, 114 + 16 * 5);
  EXPECT_EQ(app->editing.muteAll, 0);
}

TEST_F(PointerTest, RandomizerBoxes) {
  addTestChannel();
  addTestChannel();
  menu(230, 216);
  EXPECT_EQ(app->editing.randomTarget, 0);
  EXPECT_EQ(app->screens.mode, ScreenMode::Menu);
  menu(264, 216);
  EXPECT_EQ(app->editing.randomKind, 3);
  // The first two boxes only change a choice and stay on the menu; this one randomizes and returns
  // to the grid.
  menu(290, 216);
  EXPECT_EQ(app->status.text, "C0: randomized!");
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
  EXPECT_EQ(app->screens.configRow, -1);
}

TEST_F(PointerTest, RndWithoutChannelsStillReturnsToTheGrid) {
  // A selected row, so that its reset to -1 can be seen even though there is nothing to randomize.
  app->screens.configRow = 1;
  menu(310, 222);
  EXPECT_EQ(app->status.text, "No pattern to randomize.");
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
  EXPECT_EQ(app->screens.configRow, -1);
}

TEST_F(PointerTest, SaveConfigurationWritesTheFile) {
  app->settings.globalVolume = 200;
  app->settings.softClipping = 1;
  menu(2, 241);
  // Global volume comes first, then soft clipping, one value a line, with no line end after the
  // last.
  EXPECT_EQ(readFile("quorvel.conf"), "200\n1\n0\n0");
  EXPECT_EQ(app->status.text, "Configuration saved!");
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
}

TEST_F(PointerTest, SaveConfigurationReportsAFailedWrite) {
  // A file already there under this name would keep the directory from being created.
  std::filesystem::remove("quorvel.conf");
  std::filesystem::create_directory("quorvel.conf");  // cannot be written as a file
  menu(147, 229);
  EXPECT_EQ(app->status.text, "Error while saving configuration.");
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
}

}  // namespace
}  // namespace quorvel
