// Desktop: the sample browser's list box (keys, wheel, clicks, going up,
// reading the folder again) and the preview of the sample at its cursor.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/tests/test_support.h"
#include "audio/output.h"
#include "testing/limits.h"
#include "testing/wav.h"

namespace quorvel::test {
namespace {

#ifndef QUORVEL_GP2X

struct Key {
  SDLKey sym;
  Uint16 unicode = 0;
  uint32_t waitBefore = 10;
};

class BrowserPanelTest : public AppFixture {
 public:
  using AppFixture::runPasses;
  // Sample files t1.wav .. tN.wav and the folders given, in samples/.
  void makeSamples(int count, const std::vector<std::string>& folders = {}) {
    for (int i = 1; i <= count; ++i) writeWav("samples/t" + std::to_string(i) + ".wav", 4, 1000);
    for (const std::string& f : folders) std::filesystem::create_directory("samples/" + f);
  }
  void openBrowser() {
    const Area newButton = clickArea(ControlId::NewChannel);
    click(newButton.centreX(), newButton.centreY());
    runPasses(1);
    ASSERT_TRUE(browserPanelShown(*app));
  }
  void press(const Key& k) {
    advance(k.waitBefore);
    seams.pushKey(k.sym, KMOD_NONE, k.unicode);
    runPasses(1);
  }
  void typeLetter(char c, uint32_t waitBefore = 10) {
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    press({static_cast<SDLKey>(lower), static_cast<Uint16>(c), waitBefore});
  }
  void clickRow(int row, uint32_t waitBefore) {
    advance(waitBefore);
    const Area a = clickArea(ControlId::BrowserRows, 0, row);
    click(a.centreX(), a.centreY());
    runPasses(1);
  }
  void clickAt(const Area& a) { click(a.centreX(), a.centreY()); }
  int32_t cursor() const { return app->browsers.samples.cursor; }
  std::string entry() const {
    return app->browsers.samples.entries.at(static_cast<size_t>(cursor()));
  }
};

// ---- moving: keys and typing ----

struct MoveCase {
  const char* name;
  std::vector<Key> keys;  // letters as unicode
  int32_t expectedCursor;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class BrowserPanelMoves : public BrowserPanelTest,
                          public ::testing::WithParamInterface<MoveCase> {};

// Two folders then t1 .. t40: entry 2 + n - 1 is tN.
TEST_P(BrowserPanelMoves, KeysMoveTheCursor) {
  makeSamples(40, {"drums", "Bass"});
  openBrowser();
  ASSERT_EQ(app->browsers.samples.entries.size(), 42u);
  for (const Key& k : GetParam().keys) press(k);
  EXPECT_EQ(cursor(), GetParam().expectedCursor) << entry();
  EXPECT_TRUE(browserPanelShown(*app));
}

constexpr SDLKey T = SDLK_t;
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserPanelMoves,
    ::testing::Values(
        MoveCase{"End", {{SDLK_END}}, 41}, MoveCase{"EndThenHome", {{SDLK_END}, {SDLK_HOME}}, 0},
        MoveCase{"PageDownMovesAPageLessARow", {{SDLK_PAGEDOWN}}, 15},
        MoveCase{"PageDownStopsAtTheEnd", {{SDLK_PAGEDOWN}, {SDLK_PAGEDOWN}, {SDLK_PAGEDOWN}}, 41},
        MoveCase{"PageUpStopsAtTheTop", {{SDLK_PAGEUP}}, 0},
        MoveCase{"PageDownDownUp", {{SDLK_PAGEDOWN}, {SDLK_PAGEDOWN}, {SDLK_PAGEUP}}, 15},
        MoveCase{"LetterJumpsToTheFirstName", {{T, 't'}}, 2},
        MoveCase{"SameLetterStepsOn", {{T, 't'}, {T, 't'}}, 3},
        MoveCase{"LettersMakeOneName", {{T, 't'}, {SDLK_3, '3'}, {SDLK_5, '5'}}, 36},
        MoveCase{"APauseStartsANewName", {{T, 't'}, {SDLK_3, '3'}, {T, 't', 1100}}, 5},
        MoveCase{"CapitalsJumpLikeSmallLetters", {{SDLK_d, 'D'}}, 1},
        MoveCase{"JumpWrapsAroundToTheTop", {{SDLK_END}, {SDLK_d, 'd'}}, 1},
        MoveCase{"NoNameStartingSoStays", {{SDLK_q, 'q'}}, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(BrowserPanelTest, TheWheelScrollsTheListNotTheCursor) {
  makeSamples(40, {"drums", "Bass"});
  openBrowser();
  struct Turn {
    int button, times;
    int32_t expectedTop;
  };
  for (const Turn& t : {Turn{5, 2, 6}, Turn{4, 3, 0}, Turn{5, 20, 42 - BROWSER_ROWS}}) {
    for (int i = 0; i < t.times; ++i) seams.pushMouseUp(t.button);
    runPasses(1);
    EXPECT_EQ(app->panel.top, t.expectedTop) << t.button << " x" << t.times;
    EXPECT_EQ(cursor(), 0);
  }
  EXPECT_EQ(app->screens.firstVisibleChannel, 0);  // the grid did not scroll
  press({SDLK_PAGEDOWN});                          // the cursor comes back into view
  EXPECT_EQ(app->panel.top, 15);
}

// ---- clicks ----

struct ClickCase {
  const char* name;
  int firstRow, secondRow;
  uint32_t between;
  int32_t expectedChannels;
  const char* expectedDirectory;  // after samples/, "" the top
  int32_t expectedCursor;         // when still open; -1 closed
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class BrowserPanelClicks : public BrowserPanelTest,
                           public ::testing::WithParamInterface<ClickCase> {};

// Rows: drums/, t1.wav, t2.wav, t3.wav
TEST_P(BrowserPanelClicks, AClickSelectsASecondConfirms) {
  const ClickCase& c = GetParam();
  makeSamples(3, {"drums"});
  writeWav("samples/drums/k.wav", 4);
  openBrowser();
  clickRow(c.firstRow, 10);
  clickRow(c.secondRow, c.between);
  EXPECT_EQ(app->song.channelCount(), c.expectedChannels);
  EXPECT_EQ(app->browsers.samples.directory, std::string("./samples") + c.expectedDirectory);
  if (c.expectedCursor < 0) {
    EXPECT_FALSE(app->lines.sampleBrowser);
  } else {
    EXPECT_TRUE(app->lines.sampleBrowser);
    EXPECT_EQ(cursor(), c.expectedCursor);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrowserPanelClicks,
    ::testing::Values(ClickCase{"DoubleClickAddsTheSample", 2, 2, 100, 1, "", -1},
                      ClickCase{"SlowSecondClickOnlySelects", 2, 2, 600, 0, "", 2},
                      ClickCase{"SecondClickOnAnotherRowSelectsIt", 2, 3, 100, 0, "", 3},
                      ClickCase{"DoubleClickOnAFolderEntersIt", 0, 0, 100, 0, "/drums", 0},
                      ClickCase{"ClickBelowTheLastEntryDoesNothing", 6, 6, 100, 0, "", 0}),
    [](const auto& info) { return info.param.name; });

// A press that went to the box paints nothing on the cells under it, and
// neither does one that confirmed (the box is gone, the button still down).
TEST_F(BrowserPanelTest, PressesInTheBoxPaintNoCells) {
  makeSamples(3);
  addTestChannel();
  addTestChannel();
  openBrowser();
  const Area cell = clickArea(ControlId::StepCells, 0, 1);
  seams.pushMotion(cell.centreX(), cell.centreY());
  seams.pushMouseDown(1);
  seams.mouseMask = SDL_BUTTON(1);
  runPasses(1);
  seams.pushMotion(cell.centreX() + 15, cell.centreY());
  runPasses(1);
  seams.mouseMask = 0;
  seams.pushMouseUp(1);
  runPasses(1);
  for (const Channel& channel : app->song.channels)
    for (const Step& step : channel.patterns[0].steps) EXPECT_EQ(step.kind, 0);
}

// ---- going up, reading again ----

struct UpCase {
  const char* name;
  Key key;
  bool stillOpen;
};
void PrintTo(const UpCase& c, std::ostream* os) { *os << c.name; }

class BrowserPanelUp : public BrowserPanelTest, public ::testing::WithParamInterface<UpCase> {};

TEST_P(BrowserPanelUp, LeavesTheFolder) {
  makeSamples(2, {"drums", "bass"});
  writeWav("samples/drums/k.wav", 4);
  openBrowser();
  typeLetter('d');
  press({SDLK_RETURN});
  ASSERT_EQ(app->browsers.samples.directory, "./samples/drums");
  press(GetParam().key);
  EXPECT_EQ(app->lines.sampleBrowser, GetParam().stillOpen);
  if (GetParam().stillOpen) {
    EXPECT_EQ(app->browsers.samples.directory, "./samples");
    EXPECT_EQ(entry(), "./samples/drums");  // where it was left
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BrowserPanelUp,
                         ::testing::Values(UpCase{"Backspace", {SDLK_BACKSPACE}, true},
                                           UpCase{"X", {SDLK_x, 'x'}, true},
                                           UpCase{"EscapeCloses", {SDLK_ESCAPE}, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(BrowserPanelTest, BackspaceAtTheTopCloses) {
  makeSamples(2);
  openBrowser();
  press({SDLK_BACKSPACE});
  EXPECT_FALSE(app->lines.sampleBrowser);
}

// Files added while the program runs show the next time the browser opens;
// the cursor stays on its entry.
TEST_F(BrowserPanelTest, OpeningReadsTheFolderAgain) {
  makeSamples(5);
  openBrowser();
  typeLetter('t');
  typeLetter('4');
  ASSERT_EQ(entry(), "t4.wav");
  press({SDLK_ESCAPE});
  writeWav("samples/a.wav", 4);
  openBrowser();
  EXPECT_EQ(app->browsers.samples.entries.front(), "a.wav");
  EXPECT_EQ(entry(), "t4.wav");
}

TEST_F(BrowserPanelTest, TheBottomLineStillNamesTheEntry) {
  makeSamples(3);
  openBrowser();
  press({SDLK_END});
  EXPECT_TRUE(videoShowsText("sample to load: t3.wav", BOTTOM_LINE_X, 229));
}

// ---- preview ----

class PreviewTest : public BrowserPanelTest {
 protected:
  void SetUp() override {
    BrowserPanelTest::SetUp();
    app->audio.close();  // the test is the audio thread
    app->settings.globalVolume = 128;
  }
  // Two frames of the device's output, song and side voices together.
  std::vector<int16_t> output() {
    alignas(int16_t) uint8_t raw[2 * OUTPUT_FRAME_BYTES];
    app->audio.render(raw, sizeof raw);
    std::vector<int16_t> v;
    for (int i = 0; i < 4; ++i)
      v.push_back(static_cast<int16_t>(static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8))));
    return v;
  }
  bool previewing() const { return app->audio.side.playing(SideVoiceId::Preview); }
  // The cursor rests `ms` longer, and the decode that started has finished.
  void settle(uint32_t ms = PREVIEW_SETTLE_MS) {
    advance(ms);
    runPasses(1);
    app->panel.decoder.waitIdle();
    runPasses(1);
  }
};

TEST_F(PreviewTest, PlaysAtTheGlobalVolumeOnceTheCursorSettles) {
  makeSamples(2);
  openBrowser();
  advance(100);
  runPasses(1);
  EXPECT_FALSE(previewing()) << "still moving";
  settle(60);
  ASSERT_TRUE(previewing());
  // t1.wav holds 1000 on both sides: at volume 128, 500.
  EXPECT_EQ(output(), (std::vector<int16_t>{500, 500, 500, 500}));
  press({SDLK_END});
  EXPECT_FALSE(previewing()) << "moving on stops it";
}

// Nothing else happening, the loop wakes when the preview falls due
// rather than at its idle limit.
TEST_F(PreviewTest, TheLoopWakesWhenThePreviewFallsDue) {
  makeSamples(1);
  openBrowser();
  advance(40);
  runPasses(3);
  app->pacing.changed = false;
  seams.idles.clear();
  paceLoop(*app);
  ASSERT_FALSE(seams.idles.empty());
  EXPECT_EQ(seams.idles.back(), PREVIEW_SETTLE_MS - 40);
}

TEST_F(PreviewTest, MixedWithTheSongsVoices) {
  makeSamples(1);
  writeWav("samples/loud.wav", 8, 2000);
  openBrowser();
  ASSERT_EQ(entry(), "loud.wav");
  press({SDLK_RETURN});
  ASSERT_EQ(app->song.channelCount(), 1);
  Channel& channel = app->song.channels[0];
  channel.left = channel.right = 256;
  app->audio.voices[0] = Voice{&app->song.sampleBank[channel.sampleIndex], 0, 0, 0};
  openBrowser();
  press({SDLK_END});
  ASSERT_EQ(entry(), "t1.wav");
  settle();
  ASSERT_TRUE(previewing());
  // The song's voice: 2000 at gain 256, less one (its rounding), on both
  // sides; the preview adds 1000 at volume 128.
  EXPECT_EQ(output(), (std::vector<int16_t>{2499, 2499, 2499, 2499}));
}

struct StopCase {
  const char* name;
  std::function<void(BrowserPanelTest&)> act;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
class PreviewStops : public PreviewTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PreviewStops, WhenTheCursorMovesOnOrTheBrowserCloses) {
  makeSamples(3, {"kit"});
  writeWav("samples/kit/k.wav", 4);
  openBrowser();
  typeLetter('t');
  settle();
  ASSERT_TRUE(previewing());
  GetParam().act(*this);
  EXPECT_FALSE(previewing());
  EXPECT_EQ(output(), (std::vector<int16_t>{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewStops,
    ::testing::Values(StopCase{"PageDown", [](BrowserPanelTest& t) { t.press({SDLK_PAGEDOWN}); }},
                      StopCase{"TypeToJump",
                               [](BrowserPanelTest& t) { t.typeLetter('k', TYPE_AHEAD_MS + 1); }},
                      StopCase{"Escape", [](BrowserPanelTest& t) { t.press({SDLK_ESCAPE}); }},
                      StopCase{"UpAFolder", [](BrowserPanelTest& t) { t.press({SDLK_BACKSPACE}); }},
                      StopCase{"NewButton",
                               [](BrowserPanelTest& t) {
                                 t.clickAt(clickArea(ControlId::NewChannel));
                                 t.runPasses(1);
                               }}),
    [](const auto& info) { return info.param.name; });

// A decode that finishes after the cursor has moved on is not played.
TEST_F(PreviewTest, ADecodeForAnEntryLeftIsDropped) {
  makeSamples(3);
  openBrowser();
  advance(PREVIEW_SETTLE_MS);
  runPasses(1);  // t1.wav goes to the decoder
  press({SDLK_END});
  app->panel.decoder.waitIdle();
  runPasses(1);
  EXPECT_FALSE(previewing());
  settle();
  EXPECT_TRUE(previewing());  // t3.wav, once it has settled
}

TEST_F(PreviewTest, SpacePlaysItAgainAndDoesNotStartTheSong) {
  makeSamples(1);
  openBrowser();
  settle();
  output();
  output();  // four frames: the sample has ended
  ASSERT_FALSE(previewing());
  press({SDLK_SPACE});
  EXPECT_TRUE(previewing());
  EXPECT_EQ(output(), (std::vector<int16_t>{500, 500, 500, 500}));
  EXPECT_FALSE(app->transport.playing);
}

// A file that cannot be read says why, with the words adding it would use.
TEST_F(PreviewTest, AnUnreadableSampleSaysWhy) {
  folder->writeFile("samples/bad.wav", "not a wave file at all");
  openBrowser();
  settle();
  EXPECT_FALSE(previewing());
  ASSERT_TRUE(app->status.shown);
  EXPECT_TRUE(app->status.overBrowser);
  const std::string said = app->status.text;
  EXPECT_FALSE(said.empty());
  EXPECT_TRUE(app->lines.sampleBrowser);
  press({SDLK_b, 'b'});
  EXPECT_EQ(app->song.channelCount(), 0);
  EXPECT_EQ(app->status.text, said);
}

// The cursor resting on two gigabytes of 8-bit mono at 4 MHz (sparse): the
// preview's thread refuses it from its header, under an address space cap
// that reading it would break, and the status line says so.
TEST_F(PreviewTest, AHugeSampleIsRefusedWithoutBeingRead) {
  if (const char* why = ::quorvel::testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  ::quorvel::testing::writeSparseWav(folder->path() + "/samples/huge.wav", 1, 4000000, 8, 2u << 30);
  openBrowser();
  {
    ::quorvel::testing::AddressSpaceCap cap(96u << 20);
    ASSERT_TRUE(cap.ok());
    settle();
  }
  EXPECT_FALSE(previewing());
  ASSERT_TRUE(app->status.shown);
  EXPECT_EQ(app->status.text, "Internal audio conversion failed.");
}

TEST_F(PreviewTest, AClickOnAChannelsNamePlaysItsSample) {
  makeSamples(1);
  openBrowser();
  press({SDLK_RETURN});
  ASSERT_EQ(app->song.channelCount(), 1);
  ASSERT_FALSE(previewing());
  const Area name = clickArea(ControlId::ChannelName, 0, 0);
  click(name.centreX(), name.centreY());
  EXPECT_TRUE(previewing());
  EXPECT_EQ(output(), (std::vector<int16_t>{500, 500, 500, 500}));
  for (const Step& step : app->song.channels[0].patterns[0].steps) EXPECT_EQ(step.kind, 0);
}

// With the real audio thread running: previews start, change and stop while
// it mixes (the sanitizer builds watch the hand-over).
TEST_F(BrowserPanelTest, PreviewsWhileTheAudioThreadRuns) {
  makeSamples(6);
  openBrowser();
  for (int i = 0; i < 12; ++i) {
    advance(PREVIEW_SETTLE_MS + 10);
    runPasses(1);
    press({i % 3 == 2 ? SDLK_HOME : SDLK_PAGEDOWN});
    if (i % 4 == 3) press({SDLK_SPACE});
    SDL_Delay(2);
  }
  press({SDLK_ESCAPE});
  SDL_Delay(20);
  runPasses(1);
  EXPECT_FALSE(app->audio.side.playing(SideVoiceId::Preview));
}

#endif  // QUORVEL_GP2X

}  // namespace
}  // namespace quorvel::test
