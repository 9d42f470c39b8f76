// Held buttons, the button table, the Y and X chains and the desktop keys,
// driven through the real pass.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

#include "app/sdl_seams.h"
#include "app/tests/test_support.h"
#include "song/listing.h"

namespace quorvel::test {
namespace {

// Feeds the app simulated input and checks what one pass or several make of it. Held buttons sit
// in seams.held, presses, keys and mouse events are queued, and the clock is seams.now. A test
// puts app state in place directly, runs passes, then compares selectors, screens, pointer, song
// values, status text or drawn text with what it expects. Timed repeats depend on the clock, so a
// test moves seams.now before the pass that should act. changeTimes does this in small steps and
// reports when a value moved.
class InputTest : public AppFixture {
 protected:
  // Times (relative to `from`) at which `value` changed while passes ran
  // every `step` ms for `duration` ms.
  template <typename Read>
  std::vector<uint32_t> changeTimes(Read value, uint32_t duration, uint32_t step = 5) {
    // The value is read before the first pass, so a change made by the pass at time 0 counts too.
    // The clock is left past the end of the span, so a second call would start from there.
    std::vector<uint32_t> times;
    const uint32_t from = seams.now;
    auto last = value();
    // The pass at exactly `duration` still runs. The difference is unsigned, so it stays right
    // even if the clock wraps around.
    while (seams.now - from <= duration) {
      runPass(*app);
      // The clock moves only at the end of the loop body, so the time noted is that of the pass
      // that made the change. Times are multiples of `step`: with 5 ms, a repeat due at 275 shows
      // up in the 56th pass, at exactly 275. An interval that is no multiple of `step` would be
      // noted late.
      if (value() != last) times.push_back(seams.now - from);
      last = value();
      seams.now += step;
    }
    return times;
  }
};

// dx and dy are pixels per pass, with y growing downwards. lineOpen opens the copy line first,
// which takes the d-pad away from the pointer.
struct PointerCase {
  const char* name;
  std::set<int> held;
  int32_t dx, dy;  // per pass
  bool lineOpen;
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

class InputPointer : public InputTest, public ::testing::WithParamInterface<PointerCase> {};

// The pointer starts at 160, 120. With "right" held, three passes bring it to 166, 120.
TEST_P(InputPointer, HeldDirectionsMoveThePointerEachPass) {
  const PointerCase& c = GetParam();
  if (c.lineOpen) {
    addTestChannel();
    // Selector values as the tests use them: 0 is closed, 1 is "All", 2 is the first channel, 3
    // the second.
    app->lines.copy = test::choice(1);
  }
  seams.held = c.held;
  runPasses(3, 1);
  EXPECT_EQ(app->pointer.x, 160 + 3 * c.dx);
  EXPECT_EQ(app->pointer.y, 120 + 3 * c.dy);
  // One more pass, and yet the last warp is expected at the position after three: 166, 120 for
  // "right", though the button is still held. With the copy line open the pointer has not moved at
  // all, and a warp to 160, 120 is expected all the same.
  runPasses(1);
  EXPECT_EQ(seams.warps.back(), std::make_pair(static_cast<uint16_t>(160 + 3 * c.dx),
                                               static_cast<uint16_t>(120 + 3 * c.dy)));
}

// Held directions do not add up; one of them wins in each pass. Up-right with right gives 2, -2
// and not 4, -2. Down-left with up still goes down, so a diagonal comes before a straight
// direction, and up comes before down.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputPointer,
    ::testing::Values(PointerCase{"right", {BTN_RIGHT}, 2, 0, false},
                      PointerCase{"upRightWithRight", {BTN_UPRIGHT, BTN_RIGHT}, 2, -2, false},
                      PointerCase{"downLeftWithUp", {BTN_DOWNLEFT, BTN_UP}, -2, 2, false},
                      PointerCase{"upAndDown", {BTN_UP, BTN_DOWN}, 0, -2, false},
                      PointerCase{"copyLineOpen", {BTN_RIGHT}, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first step comes after a full interval, not at the moment the button goes down. Five files
// allow four steps, the last at 4 * 275 = 1100.
TEST_F(InputTest, DownHeldInTheBrowserStepsEvery275Ms) {
  for (const char* n : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) {
    writeWav(std::string("samples/") + n, 10);
  }
  startSampleBrowser(app->browsers.samples);
  app->lines.sampleBrowser = true;
  resetMarquee(*app);
  seams.held = {BTN_DOWN};
  // 2000 ms has room for seven steps, so the list of four times also shows that the cursor stays
  // on the last entry while the button is still held.
  auto times = changeTimes([&] { return app->browsers.samples.cursor; }, 2000);
  EXPECT_EQ(times, (std::vector<uint32_t>{275, 550, 825, 1100}));  // then at the end
  EXPECT_EQ(app->browsers.samples.cursor, 4);
  EXPECT_EQ(app->pointer.y, 120);  // the d-pad does not move the pointer meanwhile
}

// The entries are set directly, so no song files are needed. From cursor 2 there are two steps up,
// at 275 and 550; the one due at 825 falls within the 1000 ms but finds the cursor already at 0.
TEST_F(InputTest, UpHeldInTheSongListStepsEvery275Ms) {
  app->browsers.songEntries = {"a.plix", "b.plix", "c.plix"};
  app->browsers.songCursor = 2;
  app->lines.songBrowser = true;
  seams.held = {BTN_UP};
  auto times = changeTimes([&] { return app->browsers.songCursor; }, 1000);
  EXPECT_EQ(times, (std::vector<uint32_t>{275, 550}));
  EXPECT_EQ(app->browsers.songCursor, 0);
}

// Tempo repeats faster than the lists do. Three steps fit into 500 ms and take 120 to 123; the
// fourth would be due at 620.
TEST_F(InputTest, VolumeUpHeldRaisesTheTempoEvery155Ms) {
  seams.held = {BTN_VOLUP};
  auto times = changeTimes([&] { return app->song.bpm; }, 500);
  EXPECT_EQ(times, (std::vector<uint32_t>{155, 310, 465}));
  EXPECT_EQ(app->song.bpm, 123);
}

// Each case gives both values before and after, so a key that changes one must also be seen to
// leave the other alone.
struct VolumeCase {
  const char* name;
  StepTool tool;
  int32_t startPercent;
  int32_t startBpm;
  int button;
  int32_t percentAfter, bpmAfter;
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class InputVolume : public InputTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(InputVolume, VolumeKeysChangeOffsetWithTheOffsetToolElseTempo) {
  const VolumeCase& c = GetParam();
  app->editing.stepTool = c.tool;
  app->editing.offsetPercent = c.startPercent;
  app->song.bpm = c.startBpm;
  seams.held = {c.button};
  // A held volume key acts once 155 ms have gone by. Without this jump the single pass below would
  // come too early to change anything.
  seams.now += 155;
  runPasses(1);
  EXPECT_EQ(app->editing.offsetPercent, c.percentAfter);
  EXPECT_EQ(app->song.bpm, c.bpmAfter);
}

// The offset stays within 0 to 100. The tempo is not lowered below 5, but a tempo that is already
// lower is left as it is: 3 stays 3 and is not lifted to 5. Tools other than Offset, here Note and
// NoteOff, leave the keys to the tempo.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputVolume,
    ::testing::Values(VolumeCase{"offsetUp", StepTool::Offset, 50, 120, BTN_VOLUP, 51, 120},
                      VolumeCase{"offsetDown", StepTool::Offset, 50, 120, BTN_VOLDOWN, 49, 120},
                      VolumeCase{"offsetTop", StepTool::Offset, 100, 120, BTN_VOLUP, 100, 120},
                      VolumeCase{"offsetBottom", StepTool::Offset, 0, 120, BTN_VOLDOWN, 0, 120},
                      VolumeCase{"tempoDown", StepTool::Note, 0, 120, BTN_VOLDOWN, 0, 119},
                      VolumeCase{"tempoFloor", StepTool::Note, 0, 5, BTN_VOLDOWN, 0, 5},
                      VolumeCase{"tempoBelowFloorStays", StepTool::NoteOff, 0, 3, BTN_VOLDOWN, 0,
                                 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A selected level comes before the offset tool and the tempo; only the
// selected channel changes (an overall change moves left and right alike).
TEST_F(InputTest, VolumeKeysChangeTheSelectedLevelFirst) {
  addTestChannel();
  addTestChannel();
  app->editing.stepTool = StepTool::Offset;
  app->editing.offsetPercent = 50;
  // The adjust fields hold the index of the channel whose level is selected, or -1 for none. Each
  // case selects one level of channel 1.
  struct Case {
    int32_t adjustVolume, adjustLeft, adjustRight;
    int button;
    int32_t volume, left, right;  // of channel 1 afterwards
  };
  // The cases build on each other, so their order matters. Volume is the sum of left and right:
  // 254 goes down to 252 as 126 + 126. Left down then moves one unit across, to 125 + 127, and
  // right up moves another, to 124 + 128. Changing one side shifts the balance and keeps the
  // volume at 252.
  const Case cases[] = {
      {1, -1, -1, BTN_VOLDOWN, 252, 126, 126},
      {-1, 1, -1, BTN_VOLDOWN, 252, 125, 127},
      {-1, -1, 1, BTN_VOLUP, 252, 124, 128},
  };
  for (const Case& c : cases) {
    app->levels.volume = c.adjustVolume;
    app->levels.left = c.adjustLeft;
    app->levels.right = c.adjustRight;
    seams.held = {c.button};
    // Every case needs its own 155 ms, or the key would not repeat for it.
    seams.now += 155;
    runPasses(1);
    const Channel& changed = app->song.channels[1];
    EXPECT_EQ(changed.volume, c.volume) << c.left;
    EXPECT_EQ(changed.left, c.left);
    EXPECT_EQ(changed.right, c.right);
  }
  // Channel 0 still has the volume it was created with. Offset and tempo are untouched although
  // the offset tool is chosen, because the selected level took every key press.
  EXPECT_EQ(app->song.channels[0].volume, 254);
  EXPECT_EQ(app->editing.offsetPercent, 50);
  EXPECT_EQ(app->song.bpm, 120);
}

// On the menu screen the volume keys act on the selected row: row 0 is the global volume, row 1
// the last pattern of the song.
TEST_F(InputTest, VolumeKeysOnTheConfigurationRows) {
  app->screens.mode = ScreenMode::Menu;
  app->screens.configRow = 0;
  seams.held = {BTN_VOLDOWN};
  seams.now += 155;
  runPasses(1);
  EXPECT_EQ(app->settings.globalVolume, 127);
  // The new volume has to reach the platform in the same pass, equally on both sides.
  EXPECT_EQ(platform.lastLeft, 127);
  EXPECT_EQ(platform.lastRight, 127);
  app->screens.configRow = 1;
  seams.held = {BTN_VOLUP};
  seams.now += 155;
  runPasses(1);
  EXPECT_EQ(app->song.lastPattern, 1);
}

// Each press starts from the mode the one before left, so the rows are one round through the four
// modes and back to 0. Mode 3 is the menu screen itself, and leaving it with Y also returns to the
// grid.
TEST_F(InputTest, YCyclesTheLrModeWithItsMessages) {
  struct Expect {
    int32_t lrMode;
    int32_t screenMode;
    const char* status;  // null: hidden
  };
  const Expect steps[] = {{1, 0, "[L] and [R] now change LPB."},
                          {2, 0, "[L] and [R] now scroll channels."},
                          {3, 1, nullptr},
                          {0, 0, "[L] and [R] now change pattern."}};
  for (const Expect& e : steps) {
    SCOPED_TRACE(e.lrMode);
    pressButton(BTN_Y);
    EXPECT_EQ(static_cast<int32_t>(app->screens.lr), e.lrMode);
    EXPECT_EQ(static_cast<int32_t>(app->screens.mode), e.screenMode);
    if (e.status) {
      EXPECT_TRUE(statusShown(e.status));
      EXPECT_TRUE(videoShowsText(e.status, 2, 229));
    } else {
      // The message of the step before must be gone once the menu opens, not merely left
      // unreplaced.
      EXPECT_FALSE(app->status.shown);
    }
  }
}

TEST_F(InputTest, YOpeningTheMenuCancelsQuitAndSelection) {
  addTestChannel();
  app->levels.left = 0;
  // Channels is the mode just before Menu, so a single Y opens the menu.
  app->screens.lr = LrMode::Channels;
  pressButton(BTN_START);
  // Asserted, because the check after Y would mean nothing if no quit had been pending.
  ASSERT_TRUE(app->screens.quitPending);
  pressButton(BTN_Y);
  EXPECT_EQ(app->screens.mode, ScreenMode::Menu);
  EXPECT_FALSE(app->screens.quitPending);
  EXPECT_EQ(app->levels.left, -1);
  pressButton(BTN_L);  // nothing in lrMode 3
  EXPECT_EQ(app->screens.lr, LrMode::Menu);
}

// L and R stop at both ends of what they change. Patterns stay at 0 on a second L, and lines per
// beat stay within 1 to 16. With two channels the first visible one goes no further than 1, so the
// last channel stays in view.
TEST_F(InputTest, LAndRFollowTheLrMode) {
  addTestChannel();
  addTestChannel();
  app->song.growLastPattern();
  pressButton(BTN_R);
  EXPECT_EQ(app->transport.currentPattern, 1);
  pressButton(BTN_L);
  pressButton(BTN_L);
  EXPECT_EQ(app->transport.currentPattern, 0);
  app->screens.lr = LrMode::LinesPerBeat;
  app->song.linesPerBeat = 16;
  pressButton(BTN_R);
  EXPECT_EQ(app->song.linesPerBeat, 16);
  app->song.linesPerBeat = 1;
  pressButton(BTN_L);
  EXPECT_EQ(app->song.linesPerBeat, 1);
  app->screens.lr = LrMode::Channels;
  pressButton(BTN_R);
  pressButton(BTN_R);
  EXPECT_EQ(app->screens.firstVisibleChannel, 1);
}

TEST_F(InputTest, XWithAFullAndAnEmptyClipboard) {
  addTestChannel();
  pressButton(BTN_X);
  EXPECT_TRUE(statusShown("Nothing to paste, buffer empty."));
  EXPECT_EQ(app->lines.paste, test::choice(0));
  // One entry is enough to count as full; its content does not matter here.
  app->editing.clipboard.push_back(Pattern{});
  pressButton(BTN_X);
  EXPECT_EQ(app->lines.paste, test::choice(1));
  EXPECT_TRUE(videoShowsText("Paste on: All channels.", 2, 229));
  pressButton(BTN_X);
  EXPECT_EQ(app->lines.paste, test::choice(0));
}

// Four things are open at once, and the clipboard is full so that a press falling through to the
// paste line would show.
TEST_F(InputTest, XBackChainClosesTheFirstThingOpen) {
  addTestChannel();
  app->editing.clipboard.push_back(Pattern{});
  app->lines.overwrite = OpenLines::Overwrite::Asked;
  app->screens.filenameKeyboard = true;
  app->screens.mode = ScreenMode::Menu;
  app->lines.copy = test::choice(2);
  // The copy line closes along with the question, while the keyboard behind it stays.
  pressButton(BTN_X);  // only answers the overwrite question
  EXPECT_EQ(app->lines.overwrite, OpenLines::Overwrite::None);
  EXPECT_TRUE(app->screens.filenameKeyboard);
  EXPECT_EQ(app->lines.copy, test::choice(0));
  // Leaving the keyboard also leaves the menu, so one press ends on the grid. The paste line stays
  // closed even though there is something to paste.
  pressButton(BTN_X);  // then leaves the keyboard
  EXPECT_FALSE(app->screens.filenameKeyboard);
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
  EXPECT_EQ(app->lines.paste, test::choice(0));
}

// X by the first thing that holds; copySelector is 0 afterwards except when
// X opened the paste line.
struct XCase {
  const char* name;
  bool channel;
  bool clipboard;
  // The raw value of ScreenMode: 0 is the grid, 1 the menu.
  int32_t screenMode;
  bool sampleBrowser, newSongQuestion, songBrowser;
  // Selector values before the press, numbered as for test::choice: 0 is closed, 1 is "All", 2 the
  // first channel.
  int32_t copySelector, pasteSelector;
  // afterwards
  int32_t screenModeAfter, copyAfter, pasteAfter;
  const char* status;  // null: none set
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const XCase& c, std::ostream* os) { *os << c.name; }

class InputX : public InputTest, public ::testing::WithParamInterface<XCase> {};

TEST_P(InputX, BackClosesTheFirstThingThatHolds) {
  const XCase& c = GetParam();
  if (c.channel) addTestChannel();
  if (c.clipboard) app->editing.clipboard.push_back(Pattern{});
  app->screens.mode = static_cast<ScreenMode>(c.screenMode);
  if (c.sampleBrowser) {
    // The file has to exist before the browser starts, so that there is something to list. The
    // open flag is separate and is set by hand.
    writeWav("samples/a.wav", 10);
    startSampleBrowser(app->browsers.samples);
    app->lines.sampleBrowser = true;
  }
  app->lines.newSongQuestion = c.newSongQuestion;
  app->lines.songBrowser = c.songBrowser;
  app->browsers.songEntries = {"a.plix"};
  app->lines.copy = test::choice(c.copySelector);
  app->lines.paste = test::choice(c.pasteSelector);
  pressButton(BTN_X);
  EXPECT_EQ(static_cast<int32_t>(app->screens.mode), c.screenModeAfter);
  // The browsers and the question are checked in every case, also where they were closed from the
  // start, so that X cannot open one by mistake.
  EXPECT_FALSE(app->lines.sampleBrowser);
  EXPECT_FALSE(app->lines.newSongQuestion);
  EXPECT_FALSE(app->lines.songBrowser);
  EXPECT_EQ(app->lines.copy, test::choice(c.copyAfter));
  EXPECT_EQ(app->lines.paste, test::choice(c.pasteAfter));
  EXPECT_FALSE(app->screens.quitPending);
  if (c.status) {
    EXPECT_TRUE(statusShown(c.status));
  } else {
    EXPECT_FALSE(app->status.shown);
  }
}

// The clipboard is empty in one row only, so elsewhere a press that went on to open the paste line
// would leave paste at 1. In "songBrowser" and "copyLineCloses" paste stays at 2, because X ended
// with the earlier thing. "sampleBrowserOnTheMenu" goes from mode 1 to 0: closing the browser
// leaves the menu too. Without channels X does nothing, not even show a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputX,
    ::testing::Values(
        // channel, clipboard, mode, lines open, copy, paste -> mode, copy, paste, status
        XCase{"sampleBrowserOnTheMenu", true, true, 1, true, false, false, 2, 0, 0, 0, 0, nullptr},
        XCase{"sampleBrowserAtTheTop", true, true, 0, true, false, false, 2, 0, 0, 0, 0, nullptr},
        XCase{"newSongQuestion", true, true, 0, false, true, false, 2, 0, 0, 0, 0, nullptr},
        XCase{"songBrowser", true, true, 0, false, false, true, 0, 2, 0, 0, 2, nullptr},
        XCase{"menuScreen", true, true, 1, false, false, false, 0, 0, 0, 0, 0, nullptr},
        XCase{"noChannels", false, true, 0, false, false, false, 0, 0, 0, 0, 0, nullptr},
        XCase{"emptyClipboardClosesTheCopyLine", true, false, 0, false, false, false, 2, 0, 0, 0, 0,
              "Nothing to paste, buffer empty."},
        XCase{"copyLineCloses", true, true, 0, false, false, false, 3, 2, 0, 0, 2, nullptr},
        XCase{"pasteLineCloses", true, true, 0, false, false, false, 0, 3, 0, 0, 0, nullptr},
        XCase{"pasteLineOpens", true, true, 0, false, false, false, 0, 0, 0, 0, 1, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The held-left-button check runs after every event but the A that opens the
// copy line and the X that opens the paste line.
TEST_F(InputTest, OpeningTheCopyOrPasteLineSkipsTheHeldButtonCheck) {
  addTestChannel();
  const int cellX = 89, cellY = 53;  // step 0 of the first row
  // Reads through the app on each call, so every check sees the cell as it is then.
  auto kind = [&] { return app->song.channels[0].patterns[0][0].kind; };
  // The pointer is brought over the cell in a pass of its own, before the button counts as held,
  // so this pass cannot paint.
  seams.pushMotion(cellX, cellY);
  runPasses(1);
  // The button stays held for the rest of the test. With painting armed and the pointer on an
  // empty cell, any pass that runs the check turns the cell into a note, which is how the test
  // tells whether it ran.
  seams.mouseMask = SDL_BUTTON(1);
  app->painting.armed = true;
  pressButton(BTN_A);  // opens the copy line
  EXPECT_EQ(app->lines.copy, test::choice(1));
  EXPECT_EQ(kind(), Empty);
  EXPECT_TRUE(app->painting.armed);
  app->editing.clipboard.push_back(Pattern{});
  // Closed by hand. With the copy line still open, the next X would close that instead of opening
  // the paste line.
  app->lines.copy = test::choice(0);
  pressButton(BTN_X);  // opens the paste line
  EXPECT_EQ(app->lines.paste, test::choice(1));
  EXPECT_EQ(kind(), Empty);
  EXPECT_TRUE(app->painting.armed);
  pressButton(BTN_X);  // closes it: the check runs and paints
  EXPECT_EQ(app->lines.paste, test::choice(0));
  EXPECT_EQ(kind(), Note);
  EXPECT_FALSE(app->painting.armed);
}

// With every line open at once, each B serves exactly the first of them in
// B's own order and leaves the others open.
TEST_F(InputTest, BServesTheOpenLinesOneByOneInItsOrder) {
  // Two channels, so that one is left after the delete selector has been served.
  addTestChannel();
  addTestChannel();
  writeWav("samples/a.wav", 10);
  startSampleBrowser(app->browsers.samples);
  // No such file is written here, so serving the song list fails to load and keeps the song for
  // the lines that follow.
  app->browsers.songEntries = {"missing.plix"};
  // The functions capture nothing and so fit a plain function pointer; they get the app as an
  // argument.
  struct Line {
    const char* name;
    bool (*open)(const App&);
  };
  const Line order[] = {
      {"sample browser", [](const App& a) { return a.lines.sampleBrowser; }},
      {"delete selector", [](const App& a) { return a.lines.deleteSelector; }},
      {"copy line", [](const App& a) { return a.lines.copy.open(); }},
      {"paste line", [](const App& a) { return a.lines.paste.open(); }},
      {"song list", [](const App& a) { return a.lines.songBrowser; }},
      {"new song question", [](const App& a) { return a.lines.newSongQuestion; }},
  };
  app->lines.sampleBrowser = true;
  app->lines.deleteSelector = true;
  app->lines.copy = ChannelChoice::all();
  app->lines.paste = ChannelChoice::all();
  app->lines.songBrowser = true;
  app->lines.newSongQuestion = true;
  // After B number served + 1, the lines up to index `served` are closed and the later ones open.
  // After the second B the sample browser and the delete selector are closed, and the copy line
  // and everything below it are still open.
  for (size_t served = 0; served < std::size(order); ++served) {
    // The deleted channel is no unsaved work to ask about here: the question
    // that asks has its own tests.
    markSaved(*app);
    pressButton(BTN_B);
    for (size_t i = 0; i < std::size(order); ++i)
      EXPECT_EQ(order[i].open(*app), i > served)
          << "B number " << served + 1 << ", " << order[i].name;
  }
}

// B serves the first open line in its own order.
TEST_F(InputTest, BServesTheSongListBeforeTheNewSongQuestion) {
  addTestChannel();
  app->browsers.songEntries = {"missing.plix"};
  app->lines.songBrowser = true;
  app->lines.newSongQuestion = true;
  pressButton(BTN_B);
  EXPECT_FALSE(app->lines.songBrowser);
  EXPECT_TRUE(app->lines.newSongQuestion);
  EXPECT_EQ(app->song.channels.size(), 1u);  // the failed load kept the song
  // The second B answers the new song question, and that is what empties the song.
  pressButton(BTN_B);
  EXPECT_FALSE(app->lines.newSongQuestion);
  EXPECT_TRUE(app->song.channels.empty());
}

// Without a channel there is nothing to copy, so the line stays closed. With one, A replaces an
// open paste line by the copy line, set to "All".
TEST_F(InputTest, AWithoutChannelsDoesNothing) {
  pressButton(BTN_A);
  EXPECT_EQ(app->lines.copy, test::choice(0));
  addTestChannel();
  app->lines.paste = test::choice(1);
  pressButton(BTN_A);
  EXPECT_EQ(app->lines.copy, test::choice(1));
  EXPECT_EQ(app->lines.paste, test::choice(0));
}

// With two channels the copy selector runs from 1 to 3, and 0 is left out because it would mean
// closed. The delete cursor has no "All" entry and counts channels from 0, so its last place is 1.
TEST_F(InputTest, UpAndDownMoveTheSelectors) {
  addTestChannel();
  addTestChannel();
  app->lines.copy = test::choice(1);
  for (int i = 0; i < 5; ++i) pressButton(BTN_DOWN);
  EXPECT_EQ(app->lines.copy, test::choice(3));  // "All", C0, C1
  for (int i = 0; i < 5; ++i) pressButton(BTN_UP);
  EXPECT_EQ(app->lines.copy, test::choice(1));
  app->lines.copy = test::choice(0);
  app->lines.deleteSelector = true;
  for (int i = 0; i < 5; ++i) pressButton(BTN_DOWN);
  EXPECT_EQ(app->lines.deleteCursor, 1);
}

// Button 5 scrolls down and button 4 up. On the menu the event is used up without effect.
TEST_F(InputTest, WheelScrollsOnlyTheGrid) {
  for (int i = 0; i < 3; ++i) addTestChannel();
  app->screens.mode = ScreenMode::Menu;
  seams.pushMouseUp(5);
  runPasses(1);
  EXPECT_EQ(app->screens.firstVisibleChannel, 0);
  app->screens.mode = ScreenMode::Grid;
  // All four events are handled in one pass. With three channels, scrolling ends at 2, the last
  // channel.
  for (int i = 0; i < 4; ++i) seams.pushMouseUp(5);
  runPasses(1);
  EXPECT_EQ(app->screens.firstVisibleChannel, 2);
  seams.pushMouseUp(4);
  runPasses(1);
  EXPECT_EQ(app->screens.firstVisibleChannel, 1);
}

TEST_F(InputTest, MouseMotionMovesThePointer) {
  seams.pushMotion(33, 44);
  runPasses(1);
  EXPECT_EQ(app->pointer.x, 33);
  EXPECT_EQ(app->pointer.y, 44);
}

// Every row checks the mapping from key to button; rows with `acted` also send the key through a
// pass and look for what the button does.
struct KeyCase {
  const char* name;
  SDLKey key;
  int button;
  bool (*acted)(const App&);  // null: the press has no event action
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class InputKeys : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

// A desktop key press acts like its button's press.
TEST_P(InputKeys, KeyActsAsItsButton) {
  EXPECT_EQ(keyboardButton(GetParam().key), GetParam().button);
  if (!GetParam().acted) return;
  // A and X need a channel before they do anything, and X needs a filled clipboard to open the
  // paste line instead of reporting an empty buffer.
  addTestChannel();
  app->editing.clipboard.push_back(Pattern{});
  seams.pushKey(GetParam().key);
  runPasses(1);
  EXPECT_TRUE(GetParam().acted(*app));
}

// Each function looks at something its button changes from the state set up in the test. The song
// has a single pattern there, so R cannot move on and reports the song length instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputKeys,
    ::testing::Values(KeyCase{"returnIsStart", SDLK_RETURN, BTN_START,
                              [](const App& a) { return a.screens.quitPending; }},
                      KeyCase{"spaceIsSelect", SDLK_SPACE, BTN_SELECT,
                              [](const App& a) { return a.transport.playing; }},
                      KeyCase{"yIsY", SDLK_y, BTN_Y,
                              [](const App& a) { return a.screens.lr == LrMode::LinesPerBeat; }},
                      KeyCase{"xIsX", SDLK_x, BTN_X,
                              [](const App& a) { return a.lines.paste == ChannelChoice::all(); }},
                      KeyCase{"aIsA", SDLK_a, BTN_A,
                              [](const App& a) { return a.lines.copy == ChannelChoice::all(); }},
                      KeyCase{"rIsR", SDLK_r, BTN_R,
                              [](const App& a) {
                                return a.status.text == "Max song length. (Y) To change it.";
                              }},
                      KeyCase{"downIsDown", SDLK_DOWN, BTN_DOWN, nullptr},
                      KeyCase{"plusIsVolUp", SDLK_KP_PLUS, BTN_VOLUP, nullptr},
                      KeyCase{"equalsIsVolUp", SDLK_EQUALS, BTN_VOLUP, nullptr},
                      KeyCase{"minusIsVolDown", SDLK_MINUS, BTN_VOLDOWN, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The production seams read the keyboard as held buttons; two arrows give a
// diagonal.
TEST_F(InputTest, SdlSeamsReadArrowKeysAsTheDpad) {
  SdlSeams sdl;
  // SDL hands out its own array of key states, indexed by key. Writing to it makes keys look held
  // without any events.
  Uint8* keys = SDL_GetKeyState(nullptr);
  ASSERT_NE(keys, nullptr);
  keys[SDLK_UP] = 1;
  keys[SDLK_RIGHT] = 1;
  EXPECT_TRUE(sdl.buttonHeld(BTN_UPRIGHT));
  // A diagonal does not hide its parts: up-right and up both read as held, so whoever reads the
  // buttons has to choose between them.
  EXPECT_TRUE(sdl.buttonHeld(BTN_UP));
  EXPECT_FALSE(sdl.buttonHeld(BTN_UPLEFT));
  EXPECT_FALSE(sdl.buttonHeld(BTN_DOWN));
  // The array belongs to SDL and outlives this test, so keys are released again; otherwise later
  // readers would find them held.
  keys[SDLK_UP] = 0;
  keys[SDLK_RIGHT] = 0;
  keys[SDLK_KP_MINUS] = 1;
  EXPECT_TRUE(sdl.buttonHeld(BTN_VOLDOWN));
  EXPECT_FALSE(sdl.buttonHeld(BTN_UPRIGHT));
  keys[SDLK_KP_MINUS] = 0;
}

// -1 stands for no button. The key still goes through a whole pass, which must neither stop the
// app nor ask to quit.
TEST_F(InputTest, UnmappedKeyDoesNothing) {
  EXPECT_EQ(keyboardButton(SDLK_q), -1);
  seams.pushKey(SDLK_q);
  runPasses(1);
  EXPECT_TRUE(app->running);
  EXPECT_FALSE(app->screens.quitPending);
}

}  // namespace
}  // namespace quorvel::test
