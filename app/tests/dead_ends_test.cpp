// Ways a user could get stuck or lose work, driven through whole passes as
// the events arrive: short clicks on cells, folders that cannot be entered, a
// song list that shrank, and the filename keyboard opened over another line.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/tests/test_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

int cellX(int s) { return clickArea(ControlId::StepCells, s).centreX(); }
const int ROW0_Y = clickArea(ControlId::StepCells).centreY();
const int NEW_X = clickArea(ControlId::NewChannel).centreX();
const int SAVE_X = clickArea(ControlId::SaveSong).centreX();
const int LOAD_X = clickArea(ControlId::LoadSong).centreX();
const int BAR_Y = clickArea(ControlId::SaveSong).centreY();
const int KEY_A_X = clickArea(ControlId::KeysTop).centreX();  // the on-screen "a"
const int KEY_A_Y = clickArea(ControlId::KeysTop).centreY();

class DeadEndTest : public test::AppFixture {
 protected:
  int32_t kind(int s) { return app->song.channels[0].patterns[0][s].kind; }
  // A press and its release; `seenHeld` says whether the button is still
  // down when the pass reads the press.
  void tap(int x, int y, bool seenHeld) {
    seams.pushMotion(x, y);
    seams.pushMouseDown(1);
    seams.mouseMask = seenHeld ? SDL_BUTTON(1) : 0;
    if (seenHeld) runPasses(1);
    seams.mouseMask = 0;
    seams.pushMouseUp(1);
    runPasses(1);
  }
  void clickAt(int x, int y) {
    click(x, y);
    runPasses(1);  // the release
  }
  void relistSamples() { startSampleBrowser(app->browsers.samples); }
  // The song list as a save leaves it: listed again right after the write.
  void saveAs(const std::string& name) {
    app->song.songName = name;
    app->screens.filenameKeyboard = true;
    app->screens.mode = ScreenMode::Menu;
    saveSong(*app);
    ASSERT_TRUE(fs::exists("saves/" + name + ".plix"));
  }
};

// Every press on a cell applies the tool once, even when the button is up
// again before the pass reads the press. On the desktop each release starts
// a new stroke, so cells clicked in turn 200 ms apart each toggle; the
// handheld re-arms only 380 ms after the last re-arming, so its third tap
// repeats the second one's kind.
struct TapCase {
  const char* name;
  bool seenHeld;
  bool rearmOnRelease;
  std::vector<int32_t> after;
};
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }
class QuickTaps : public DeadEndTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(QuickTaps, EachTapOnACellActsOnce) {
  addTestChannel();
  app->painting.rearmOnRelease = GetParam().rearmOnRelease;
  app->song.channels[0].patterns[0][1].kind = Note;
  app->song.channels[0].patterns[0][3].kind = Note;
  advance(1000);
  for (int s = 0; s < 4; ++s) {
    tap(cellX(s), ROW0_Y, GetParam().seenHeld);
    advance(200);
  }
  EXPECT_EQ((std::vector<int32_t>{kind(0), kind(1), kind(2), kind(3)}), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickTaps,
    ::testing::Values(
        TapCase{"releasedBeforeThePass", false, true, {Note, Empty, Note, Empty}},
        TapCase{"heldWhenThePassReadsIt", true, true, {Note, Empty, Note, Empty}},
        TapCase{"handheldReleasedBeforeThePass", false, false, {Note, Empty, Note, Empty}},
        TapCase{"handheldHeldWhenThePassReadsIt", true, false, {Note, Empty, Empty, Empty}}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder entry that leads nowhere keeps the user where they were and says
// why; the browser stays usable.
struct DeadFolder {
  const char* name;
  std::function<void()> make;  // makes samples/<entry>
  const char* entry;
  const char* message;
};
void PrintTo(const DeadFolder& c, std::ostream* os) { *os << c.name; }
class DeadFolders : public DeadEndTest, public ::testing::WithParamInterface<DeadFolder> {};

TEST_P(DeadFolders, ConfirmingStaysInTheListingAndSaysWhy) {
  test::writeWav("samples/kick.wav", 50);
  GetParam().make();
  relistSamples();
  auto& browser = app->browsers.samples;
  const std::string entry = std::string("./samples/") + GetParam().entry;
  int32_t at = -1;
  for (size_t i = 0; i < browser.entries.size(); ++i)
    if (browser.entries[i] == entry) at = static_cast<int32_t>(i);
  ASSERT_GE(at, 0) << entry << " is not listed";
  const std::vector<std::string> listing = browser.entries;

  clickAt(NEW_X, BAR_Y);
  browser.cursor = at;
  pressButton(BTN_B);
  runPasses(1);

  EXPECT_TRUE(app->lines.sampleBrowser);
  EXPECT_EQ(browser.directory, "./samples");
  EXPECT_EQ(browser.entries, listing);
  EXPECT_EQ(browser.cursor, at);
  EXPECT_EQ(browser.depth, 0);
  EXPECT_TRUE(statusShown(GetParam().message)) << app->status.text;
  EXPECT_TRUE(videoShowsText(GetParam().message, 2, 229));

  // The line comes back and the next entry can still be used.
  advance(2100);
  runPasses(2);
  EXPECT_TRUE(app->lines.sampleBrowser);
  browser.cursor = at == 0 ? 1 : 0;
  pressButton(BTN_B);
  EXPECT_EQ(app->song.channels.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeadFolders,
    ::testing::Values(DeadFolder{"plainFile", [] { test::writeWav("samples/README", 4); }, "README",
                                 "Can't open README."},
                      DeadFolder{"danglingLink",
                                 [] { fs::create_symlink("nowhere", "samples/broken"); }, "broken",
                                 "Can't open broken."},
                      DeadFolder{"emptyFolder", [] { fs::create_directories("samples/empty"); },
                                 "empty", "Nothing to load in ./samples/empty."},
                      DeadFolder{"onlyOtherFiles",
                                 [] {
                                   fs::create_directories("samples/docs");
                                   test::writeWav("samples/docs/notes.txt", 4);
                                 },
                                 "docs", "Nothing to load in ./samples/docs."}),
    [](const auto& info) { return std::string(info.param.name); });

// Files removed from the songs folder while the program runs: the cursor
// comes back onto the shorter list and Load still loads.
TEST_F(DeadEndTest, SongCursorComesBackOntoAShorterList) {
  addTestChannel();
  for (const char* name : {"a", "b", "c", "d"}) saveAs(name);
  ASSERT_EQ(app->browsers.songEntries.size(), 4u);
  app->browsers.songCursor = 3;
  for (const char* name : {"a", "b", "c"}) fs::remove(std::string("saves/") + name + ".plix");
  saveAs("e");
  ASSERT_EQ(app->browsers.songEntries.size(), 2u);

  clickAt(LOAD_X, BAR_Y);
  EXPECT_TRUE(app->lines.songBrowser);
  EXPECT_EQ(app->browsers.songCursor, 1);
  pressButton(BTN_B);
  EXPECT_EQ(app->status.text, "Song loaded!");
}

// Save pressed while another line is open: the keyboard takes over and
// works, and Return saves instead of asking to quit.
struct OpenLine {
  const char* name;
  std::function<void(App&)> open;
};
void PrintTo(const OpenLine& c, std::ostream* os) { *os << c.name; }
class SaveOverALine : public DeadEndTest, public ::testing::WithParamInterface<OpenLine> {};

TEST_P(SaveOverALine, TheKeyboardWorksAndReturnSaves) {
  test::writeWav("samples/kick.wav", 50);
  relistSamples();
  addTestChannel();
  saveAs("old");
  app->editing.clipboard.push_back(Pattern{});
  GetParam().open(*app);
  runPasses(1);

  clickAt(SAVE_X, BAR_Y);
  EXPECT_EQ(app->screens.mode, ScreenMode::Menu);
  // The name last saved under is proposed; an on-screen key adds to it.
  clickAt(KEY_A_X, KEY_A_Y);
  EXPECT_EQ(app->song.songName, "olda");
  seams.pushKey(SDLK_RETURN);
  runPasses(1);
  EXPECT_TRUE(fs::exists("saves/olda.plix"));
  EXPECT_FALSE(app->screens.quitPending);
  seams.pushKey(SDLK_RETURN);
  runPasses(1);
  EXPECT_TRUE(app->running);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveOverALine,
    ::testing::Values(OpenLine{"sampleBrowser", [](App& a) { a.lines.sampleBrowser = true; }},
                      OpenLine{"deleteLine", [](App& a) { a.lines.deleteSelector = true; }},
                      OpenLine{"songList", [](App& a) { a.lines.songBrowser = true; }},
                      OpenLine{"newSongQuestion", [](App& a) { a.lines.newSongQuestion = true; }},
                      OpenLine{"copyLine", [](App& a) { a.lines.copy = ChannelChoice::all(); }},
                      OpenLine{"pasteLine", [](App& a) { a.lines.paste = ChannelChoice::all(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Return in the same pass as the click on Save already saves.
TEST_F(DeadEndTest, ReturnRightAfterSaveSaves) {
  addTestChannel();
  app->song.songName = "quick";
  seams.pushMotion(SAVE_X, BAR_Y);
  seams.pushMouseDown(1);
  seams.pushMouseUp(1);
  seams.pushKey(SDLK_RETURN);
  runPasses(1);
  EXPECT_TRUE(fs::exists("saves/quick.plix"));
  EXPECT_FALSE(app->screens.quitPending);
}

}  // namespace
}  // namespace quorvel
