// The status line, the lines that replace it, the questions and the
// scrolling sample-browser line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "app/tests/test_support.h"
#include "song/listing.h"

namespace quorvel::test {
namespace {

class MessagesTest : public AppFixture {
 protected:
  // True when the bottom line area of the video surface equals the back
  // buffer: nothing was drawn there.
  bool bottomLineEmpty() const {
    for (int y = 229; y < 237; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (videoPixel(x, y) != backPixel(x, y)) return false;
      }
    }
    return true;
  }

  void openBrowserOn(const std::string& name) {
    writeWav("samples/" + name, 10);
    startSampleBrowser(app->browsers.samples);
    app->lines.sampleBrowser = true;
    resetMarquee(*app);
  }

  // marqueeX after each pass, passes every `step` ms for `duration` ms.
  std::vector<int32_t> marqueeTrace(uint32_t duration, uint32_t step) {
    std::vector<int32_t> xs;
    for (uint32_t t = 0; t <= duration; t += step) {
      runPass(*app);
      xs.push_back(app->marquee.x);
      seams.now += step;
    }
    return xs;
  }
};

TEST_F(MessagesTest, StatusIsDrawnUntilTheFirstPassAtTwoSeconds) {
  const std::string text = "Pattern randomized!";
  setStatus(*app, text);
  const uint32_t t = seams.now;
  for (uint32_t at : {0u, 1000u, 1999u, 2000u}) {
    seams.now = t + at;
    runPasses(1);
    EXPECT_TRUE(videoShowsText(text, 2, 229)) << at;
    EXPECT_EQ(app->status.shown, at < 2000) << at;
  }
  seams.now = t + 2001;
  runPasses(1);
  EXPECT_TRUE(bottomLineEmpty());
}

TEST_F(MessagesTest, LongStatusIsCutAtTheScreenEdge) {
  setStatus(*app, std::string(600, 'w'));
  runPasses(1);
  EXPECT_TRUE(videoShowsText(std::string(39, 'w'), 2, 229));
}

struct LineCase {
  const char* name;
  int deleteCursor;  // -1: closed
  int copySelector;
  int pasteSelector;
  bool newSongQuestion;
  bool songBrowser;
  const char* text;
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class MessagesLines : public MessagesTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(MessagesLines, FirstOpenLineReplacesTheStatus) {
  const LineCase& c = GetParam();
  addTestChannel();
  addTestChannel();
  if (c.deleteCursor >= 0) {
    app->lines.deleteSelector = true;
    app->lines.deleteCursor = c.deleteCursor;
  }
  app->lines.copy = test::choice(c.copySelector);
  app->lines.paste = test::choice(c.pasteSelector);
  app->lines.newSongQuestion = c.newSongQuestion;
  if (c.songBrowser) {
    app->browsers.songEntries = {"first.plix", "second.plix"};
    app->browsers.songCursor = 1;
    app->lines.songBrowser = true;
  }
  setStatus(*app, "lost");
  runPasses(1);
  EXPECT_FALSE(app->status.shown);
  EXPECT_TRUE(videoShowsText(c.text, 2, 229));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessagesLines,
    ::testing::Values(LineCase{"delete", 1, 3, 0, true, false, "channel to delete: C1"},
                      LineCase{"songBeforeQuestion", -1, 0, 0, true, true,
                               "file to load: second.plix"},
                      LineCase{"newSong", -1, 2, 0, true, false, "make a new song?"},
                      LineCase{"copyAll", -1, 1, 1, false, false, "Channel to copy: All."},
                      LineCase{"copyOne", -1, 3, 0, false, false, "Channel to copy: C1"},
                      LineCase{"pasteAll", -1, 0, 1, false, false, "Paste on: All channels."},
                      LineCase{"pasteOne", -1, 0, 2, false, false, "Paste on: C0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessagesTest, LinesAreNotDrawnOnTheMenuScreen) {
  addTestChannel();
  app->screens.mode = ScreenMode::Menu;
  compose(*app);
  app->lines.copy = test::choice(1);
  setStatus(*app, "kept");
  runPasses(1);
  EXPECT_TRUE(app->status.shown);
}

TEST_F(MessagesTest, EmptyListsCloseTheirLineWithoutDrawing) {
  app->lines.sampleBrowser = true;  // the samples folder is empty
  runPasses(1);
  EXPECT_FALSE(app->lines.sampleBrowser);
  EXPECT_TRUE(bottomLineEmpty());
  app->lines.songBrowser = true;  // and so is saves/
  runPasses(1);
  EXPECT_FALSE(app->lines.songBrowser);
  EXPECT_TRUE(bottomLineEmpty());
}

TEST_F(MessagesTest, KeyboardOpensOnlyWithChannels) {
  app->screens.filenameKeyboard = true;
  runPasses(1);
  EXPECT_FALSE(app->screens.filenameKeyboard);
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
  addTestChannel();
  app->screens.filenameKeyboard = true;
  setStatus(*app, "hidden");
  runPasses(1);
  EXPECT_EQ(app->screens.mode, ScreenMode::Menu);
  EXPECT_FALSE(app->status.shown);
}

TEST_F(MessagesTest, OverwriteQuestionOnTwoLines) {
  app->lines.overwrite = OpenLines::Overwrite::Asked;
  runPasses(1);
  EXPECT_TRUE(videoShowsText("Overwrite existing file?", 2, 200));
  EXPECT_TRUE(videoShowsText("(START to confirm, X to deny)", 2, 208));
}

TEST_F(MessagesTest, ThirtyCharacterNameScrollsAfterOneSecondAndBounces) {
  const std::string name = std::string(26, 'n') + ".wav";  // 30 characters
  openBrowserOn(name);
  runPasses(1);
  EXPECT_TRUE(videoShowsText("sample to load: " + name, 2, 229));
  auto xs = marqueeTrace(12000, 10);
  // Resting for a second after the cursor stopped.
  for (size_t i = 0; i < 99; ++i) ASSERT_EQ(xs[i], 2) << i;
  // Then 8 px every 180 ms, down to the first x at most -7 * 30, and back.
  std::vector<int32_t> distinct{2};
  for (int32_t x : xs) {
    if (x != distinct.back()) distinct.push_back(x);
  }
  int32_t lowest = 2;
  for (int32_t x : distinct) lowest = std::min(lowest, x);
  EXPECT_EQ(lowest, -214);
  for (size_t i = 1; i < distinct.size(); ++i) {
    EXPECT_EQ(std::abs(distinct[i] - distinct[i - 1]), 8);
  }
  EXPECT_EQ(distinct[27], -214);
  EXPECT_EQ(distinct[28], -206);
  ASSERT_GT(distinct.size(), 56u);
  EXPECT_EQ(distinct[54], 2);  // back at the start, and turning again
  EXPECT_EQ(distinct[55], -6);
  // The line is drawn where the marquee is.
  EXPECT_TRUE(videoShowsText("sample to load: " + name, app->marquee.x, 229));
}

TEST_F(MessagesTest, ScrollStepsAre180MsApart) {
  openBrowserOn(std::string(26, 'n') + ".wav");
  seams.now += 1000;
  runPasses(1);  // rest over
  std::vector<uint32_t> moves;
  const uint32_t from = seams.now;
  int32_t last = app->marquee.x;
  for (int i = 0; i < 100; ++i) {
    seams.now += 10;
    runPasses(1);
    if (app->marquee.x != last) moves.push_back(seams.now - from);
    last = app->marquee.x;
  }
  EXPECT_EQ(moves, (std::vector<uint32_t>{180, 360, 540, 720, 900}));
}

// A cursor move is stamped with a fresh clock reading, which can be later
// than the one the pass started with (the listing of a directory, a pass
// that crossed a millisecond): the line still rests for a second first.
TEST_F(MessagesTest, CursorMoveStampedAfterThePassStartStillRestsOneSecond) {
  const std::string name = std::string(26, 'n') + ".wav";
  writeWav("samples/a.wav", 10);
  openBrowserOn(name);
  const auto& entries = app->browsers.samples.entries;
  ASSERT_EQ(entries.size(), 2u);
  const int32_t target = entries[0] == name ? 0 : 1;
  app->browsers.samples.cursor = 1 - target;
  seams.held = {target == 1 ? BTN_DOWN : BTN_UP};
  seams.now += 275;
  seams.autoAdvance = 1;  // every reading of the clock is a millisecond later
  runPasses(1);
  seams.autoAdvance = 0;
  seams.held.clear();
  ASSERT_EQ(app->browsers.samples.cursor, target);
  ASSERT_GT(app->marquee.lastCursorMove, app->pass.now);
  auto xs = marqueeTrace(900, 10);
  for (size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(xs[i], 2) << "pass " << i;
  xs = marqueeTrace(400, 10);
  EXPECT_EQ(xs.back(), -6);  // and then it scrolls
}

TEST_F(MessagesTest, TwentyFourCharacterNameNeverScrolls) {
  openBrowserOn(std::string(20, 'm') + ".wav");
  auto xs = marqueeTrace(5000, 20);
  for (int32_t x : xs) ASSERT_EQ(x, 2);
}

TEST_F(MessagesTest, CopyAllThenBShowsTheResultInTheSamePass) {
  addTestChannel();
  app->lines.copy = test::choice(1);
  pressButton(BTN_B);
  EXPECT_EQ(app->lines.copy, test::choice(0));
  EXPECT_TRUE(videoShowsText("All channels copied.", 2, 229));
}

}  // namespace
}  // namespace quorvel::test
