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
int cellX(int s) { return 89 + 15 * s; }
int cellY(int r) { return 53 + 20 * r; }
int lineY(int r) { return 64 + 20 * r; }

class PointerTest : public test::AppFixture {
 protected:
  void at(int x, int y) {
    app->pointerX = x;
    app->pointerY = y;
  }
  void gridB(int x, int y) {
    at(x, y);
    gridClick(*app, true);
  }
  void gridMouse(int x, int y) {
    at(x, y);
    gridClick(*app, false);
  }
  // One event seen by the held-button check at time t with the given mouse
  // mask, as a pass that starts at t computes it.
  void heldAt(uint32_t t, int x, int y, uint8_t mask) {
    at(x, y);
    seams.mouseMask = mask;
    app->pass.now = t;
    app->pass.sinceArm = t - app->lastArm;
    heldButtonCheck(*app);
  }
  int32_t kind(int c, int s) { return app->song.channels[static_cast<size_t>(c)].patterns[0][s].kind; }
  std::vector<int32_t> row(int c) {
    std::vector<int32_t> out;
    for (int s = 0; s < 16; ++s) out.push_back(kind(c, s));
    return out;
  }
  void menu(int x, int y) {
    app->screenMode = 1;
    at(x, y);
    menuClick(*app);
  }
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
  app->lastArm = 0;
  for (int s = 0; s < 16; ++s) heldAt(t += 10, cellX(s), cellY(0), SDL_BUTTON(1));
  EXPECT_EQ(row(0), std::vector<int32_t>(16, Note));
  for (int s = 15; s >= 0; --s) heldAt(t += 10, cellX(s), cellY(0), SDL_BUTTON(1));
  EXPECT_EQ(row(0), std::vector<int32_t>(16, Note));
  EXPECT_FALSE(app->paintArmed);
  runPasses(1);
  EXPECT_EQ(backPixel(cellX(7), cellY(0)), rgb(200, 0, 0));
}

TEST_F(PointerTest, DraggingFromANoteEmptiesTheCellsPassed) {
  addTestChannel();
  for (int s : {3, 5, 6}) app->song.channels[0].patterns[0][s].kind = Note;
  app->lastArm = 0;
  uint32_t t = 20000;
  for (int s = 3; s <= 8; ++s) heldAt(t += 10, cellX(s), cellY(0), SDL_BUTTON(1));
  EXPECT_EQ(row(0), std::vector<int32_t>(16, Empty));
}

TEST_F(PointerTest, ThirdQuickTapRepeatsTheKindInsteadOfApplyingTheTool) {
  addTestChannel();
  app->lastArm = 0;  // armed long before
  app->paintArmed = true;
  const uint32_t t0 = 50000;
  struct Tap {
    uint32_t press;
    int32_t after;  // the cell's kind after the press
  };
  const Tap taps[] = {{0, Note}, {200, Empty}, {400, Empty}};
  for (const Tap& tap : taps) {
    heldAt(t0 + tap.press, cellX(2), cellY(0), SDL_BUTTON(1));
    EXPECT_EQ(kind(0, 2), tap.after) << "tap at " << tap.press;
    heldAt(t0 + tap.press + 100, cellX(2), cellY(0), 0);
  }
  // The release at 300 came too early; the one at 500 re-arms.
  EXPECT_EQ(app->lastArm, t0 + 500);
  EXPECT_TRUE(app->paintArmed);
}

TEST_F(PointerTest, ThreeQuickTapsThroughTheMainLoop) {
  addTestChannel();
  app->rearmOnRelease = false;  // the handheld's rule; the desktop re-arms on release
  advance(1000);
  for (int32_t expected : {Note, Empty, Empty}) {
    click(cellX(2), cellY(0));
    EXPECT_EQ(kind(0, 2), expected);
    advance(100);
    runPasses(1);  // the release
    advance(100);
  }
  runPasses(1);
  EXPECT_EQ(backPixel(cellX(2), cellY(0)), backPixel(cellX(3), cellY(0)));
}

TEST_F(PointerTest, HeldButtonOnTheMenuScreenNeitherPaintsNorArms) {
  addTestChannel();
  app->screenMode = 1;
  app->paintArmed = true;
  heldAt(60000, cellX(0), cellY(0), SDL_BUTTON(1));
  EXPECT_EQ(kind(0, 0), Empty);
  EXPECT_TRUE(app->paintArmed);
}

TEST_F(PointerTest, HeldMuteBoxTogglesOnlyWhenArmed) {
  addTestChannel();
  app->lastArm = 0;
  heldAt(30000, 8, lineY(0), SDL_BUTTON(1));
  EXPECT_EQ(app->song.channels[0].muted, 1);
  heldAt(30010, 8, lineY(0), SDL_BUTTON(1));  // still held: not armed
  EXPECT_EQ(app->song.channels[0].muted, 1);
}

TEST_F(PointerTest, BOnANoteEmptiesItAndBAgainRestoresIt) {
  addTestChannel();
  app->song.channels[0].patterns[0][4].kind = Note;
  app->paintArmed = true;
  gridB(cellX(4), cellY(0));
  EXPECT_EQ(kind(0, 4), Empty);
  gridB(cellX(4), cellY(0));
  EXPECT_EQ(kind(0, 4), Note);
  EXPECT_TRUE(app->paintArmed);
}

TEST_F(PointerTest, BWithTheEraserClearsEvenWhenNotArmed) {
  addTestChannel();
  app->song.channels[0].patterns[0][1].kind = NoteReverse;
  app->stepTool = -1;
  app->paintArmed = false;
  app->paintKind = Note;
  gridB(cellX(1), cellY(0));
  EXPECT_EQ(kind(0, 1), Empty);
}

TEST_F(PointerTest, MouseFormLeavesCellsAndMuteBoxesToTheHeldCheck) {
  addTestChannel();
  gridMouse(cellX(0), cellY(0));
  gridMouse(8, lineY(0));
  EXPECT_EQ(kind(0, 0), Empty);
  EXPECT_EQ(app->song.channels[0].muted, 0);
  gridB(8, lineY(0));
  EXPECT_EQ(app->song.channels[0].muted, 1);
}

TEST_F(PointerTest, LevelPartsSelectForTheVolumeKeys) {
  for (int i = 0; i < 3; ++i) addTestChannel();
  app->firstVisibleChannel = 1;
  struct Case {
    int x;
    int row;
    int32_t volume, left, right;
  };
  const Case cases[] = {
      {20, 0, 1, -1, -1}, {60, 1, 2, -1, -1}, {68, 1, -1, 2, -1}, {108, 0, -1, 1, -1}, {116, 0, -1, -1, 1},
      {156, 1, -1, -1, 2}, {64, 0, -1, -1, -1},  // the gap between V and L deselects
  };
  for (const Case& c : cases) {
    gridMouse(c.x, lineY(c.row));
    EXPECT_EQ(app->adjustVolume, c.volume) << c.x << "," << c.row;
    EXPECT_EQ(app->adjustLeft, c.left) << c.x << "," << c.row;
    EXPECT_EQ(app->adjustRight, c.right) << c.x << "," << c.row;
  }
  gridMouse(40, lineY(1));
  runPasses(1);
  EXPECT_FALSE(videoShowsText("V:254", 20, 80));  // the selected value is drawn red
  EXPECT_TRUE(videoShowsText("V:254", 20, 60));
}

TEST_F(PointerTest, VOfAMutedChannelOnlyDeselects) {
  addTestChannel();
  addTestChannel();
  app->song.channels[1].mute();
  app->adjustLeft = 0;
  gridB(40, lineY(1));
  EXPECT_EQ(app->adjustVolume, -1);
  EXPECT_EQ(app->adjustLeft, -1);
  EXPECT_EQ(app->song.channels[1].muted, 1);
}

TEST_F(PointerTest, DelAndEraserButtonsNeedAChannel) {
  app->stepTool = 3;
  gridB(48, 30);
  EXPECT_FALSE(app->deleteSelectorOpen);
  gridB(68, 43);
  EXPECT_EQ(app->stepTool, 3);

  addTestChannel();
  app->paintKind = Note;
  gridB(48, 30);
  EXPECT_TRUE(app->deleteSelectorOpen);
  gridMouse(68, 43);
  EXPECT_EQ(app->stepTool, -1);
  EXPECT_EQ(app->paintKind, 0);
  EXPECT_EQ(app->status.text, "Step eraser selected.");
}

TEST_F(PointerTest, TopBarButtonsToggleTheirFlags) {
  struct Case {
    int x;
    bool App::*flag;
  };
  addTestChannel();
  const Case cases[] = {{1, &App::sampleBrowserOpen},  {31, &App::sampleBrowserOpen}, {33, &App::deleteSelectorOpen},
                        {65, &App::filenameKeyboardOpen}, {143, &App::songBrowserOpen}, {251, &App::newSongQuestion},
                        {313, &App::newSongQuestion}};
  for (const Case& c : cases) {
    const bool before = (*app).*c.flag;
    app->adjustVolume = 0;
    gridMouse(c.x, 29);
    EXPECT_NE((*app).*c.flag, before) << "x " << c.x;
    EXPECT_EQ(app->adjustVolume, -1);
  }
}

TEST_F(PointerTest, ToolSquaresSelectTheirTool) {
  const struct {
    int x;
    int32_t tool;
    const char* text;
  } cases[] = {{162, 1, "Note mode selected."},
               {195, 2, "Note off selected."},
               {198, 3, "Sample reverse selected."},
               {231, 4, "Sample offset selected."}};
  for (const auto& c : cases) {
    gridMouse(c.x, 37);
    EXPECT_EQ(app->stepTool, c.tool);
    EXPECT_EQ(app->status.text, c.text);
  }
  app->stepTool = 2;
  gridMouse(178, 30);  // between two squares
  EXPECT_EQ(app->stepTool, 2);
}

TEST_F(PointerTest, HeaderStripCancelsTheQuitQuestionAcrossTheScreen) {
  for (int x : {0, 100, 200, 320}) {
    app->quitPending = true;
    gridMouse(x, 10);
    EXPECT_FALSE(app->quitPending) << "x " << x;
  }
  app->quitPending = true;
  gridMouse(160, 21);
  EXPECT_TRUE(app->quitPending);
}

TEST_F(PointerTest, ClickBelowTheNinthRowDoesNothing) {
  for (int i = 0; i < 11; ++i) addTestChannel();
  app->adjustVolume = 3;
  for (int s : {0, 5, 15}) {
    gridB(cellX(s), 230);
    heldAt(app->lastArm + 1000, cellX(s), 230, SDL_BUTTON(1));
  }
  for (int c = 0; c < 11; ++c) EXPECT_EQ(row(c), std::vector<int32_t>(16, Empty)) << c;
  // The scan still deselects (no level part was hit in the drawn rows).
  EXPECT_EQ(app->adjustVolume, -1);
  // The ninth row itself reacts.
  app->paintArmed = true;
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
    EXPECT_EQ(app->configRow, c.configRow) << "row " << c.row;
    EXPECT_EQ(app->transport.loopPattern, c.loopPattern) << "row " << c.row;
    EXPECT_EQ(app->transport.loopSong, c.loopSong) << "row " << c.row;
    EXPECT_EQ(app->settings.softClipping, c.softClipping) << "row " << c.row;
    EXPECT_EQ(app->audio.softClipping.load(), c.softClipping) << "row " << c.row;
    EXPECT_EQ(app->muteAll, c.muteAll) << "row " << c.row;
    EXPECT_EQ(app->screenMode, 1);
  }
}

TEST_F(PointerTest, RowTwoShowsItsNewWordsAtOnce) {
  app->transport.loopPattern = false;
  app->transport.loopSong = true;
  menu(210, 146);
  runPasses(1);
  EXPECT_TRUE(videoShowsText("on", 214, 148));
  EXPECT_FALSE(videoShowsText("on", 214, 164));
  EXPECT_TRUE(videoShowsText("off", 214, 164));
}

TEST_F(PointerTest, MuteAllRowNeedsAChannel) {
  menu(260, 114 + 16 * 5);
  EXPECT_EQ(app->muteAll, 0);
}

TEST_F(PointerTest, RandomizerBoxes) {
  addTestChannel();
  addTestChannel();
  menu(230, 216);
  EXPECT_EQ(app->randomTarget, 0);
  EXPECT_EQ(app->screenMode, 1);
  menu(264, 216);
  EXPECT_EQ(app->randomKind, 3);
  menu(290, 216);
  EXPECT_EQ(app->status.text, "C0: randomized!");
  EXPECT_EQ(app->screenMode, 0);
  EXPECT_EQ(app->configRow, -1);
}

TEST_F(PointerTest, RndWithoutChannelsStillReturnsToTheGrid) {
  app->configRow = 1;
  menu(310, 222);
  EXPECT_EQ(app->status.text, "No pattern to randomize.");
  EXPECT_EQ(app->screenMode, 0);
  EXPECT_EQ(app->configRow, -1);
}

TEST_F(PointerTest, SaveConfigurationWritesTheFile) {
  app->settings.globalVolume = 200;
  app->settings.softClipping = 1;
  menu(2, 241);
  EXPECT_EQ(readFile("quorvel.conf"), "200\n1\n0\n0");
  EXPECT_EQ(app->status.text, "Configuration saved!");
  EXPECT_EQ(app->screenMode, 0);
}

TEST_F(PointerTest, SaveConfigurationReportsAFailedWrite) {
  std::filesystem::remove("quorvel.conf");
  std::filesystem::create_directory("quorvel.conf");  // cannot be written as a file
  menu(147, 229);
  EXPECT_EQ(app->status.text, "Error while saving configuration.");
  EXPECT_EQ(app->screenMode, 0);
}

}  // namespace
}  // namespace quorvel
