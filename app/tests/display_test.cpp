// What reaches the display: each pass hands it only what differs from what
// it shows, and the display then shows the pass's whole frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "app/tests/test_support.h"
#include "song/listing.h"

namespace quorvel::test {
namespace {

class DisplayTest : public AppFixture {
 protected:
  // Passes until one hands the display nothing (at most ten).
  void settle() {
    for (int i = 0; i < 10; ++i) {
      const int calls = seams.updateCalls;
      runPass(*app);
      if (seams.updateCalls == calls) return;
    }
    FAIL() << "the passes never settle";
  }
};

// One change on screen, everything else still: afterwards the display shows
// the last pass's frame, and the updates stayed inside the changed area.
struct ChangeCase {
  const char* name;
  void (*setUp)(DisplayTest&, App&, FakeSeams&);
  void (*change)(DisplayTest&, App&, FakeSeams&);  // runs the passes
  int top, bottom;                                 // rows the updates may cover
  int left = 0, right = 320;                       // and columns
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class DisplayChange : public DisplayTest, public ::testing::WithParamInterface<ChangeCase> {
 public:
  void addChannel() { addTestChannel(); }
  void pass(int n = 1) { runPasses(n); }
};

void nothing(DisplayTest&, App&, FakeSeams&) {}

// Playing a one-channel song, on the grid (or the menu screen), no step due.
void playing(App& app, ScreenMode mode) {
  compose(app, mode);
  app.screens.mode = mode;
  playStop(app);
}

TEST_P(DisplayChange, OnlyTheChangedAreaIsSentAndTheWholeFrameShows) {
  const ChangeCase& c = GetParam();
  c.setUp(*this, *app, seams);
  settle();
  ASSERT_TRUE(displayShowsTheFrame());
  const size_t before = seams.updatedRects.size();
  c.change(*this, *app, seams);
  EXPECT_TRUE(displayShowsTheFrame());
  ASSERT_GT(seams.updatedRects.size(), before) << "nothing reached the display";
  for (size_t i = before; i < seams.updatedRects.size(); ++i) {
    const SDL_Rect& r = seams.updatedRects[i];
    EXPECT_GE(r.y, c.top);
    EXPECT_LE(r.y + r.h, c.bottom);
    EXPECT_GE(r.x, c.left);
    EXPECT_LE(r.x + r.w, c.right);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayChange,
    ::testing::Values(ChangeCase{"infoLine", nothing,
                                 [](DisplayTest&, App& app, FakeSeams&) {
                                   app.song.bpm = 133;
                                   runPass(app);
                                 },
                                 10, 18, 92, 320},
                      ChangeCase{"playhead",
                                 [](DisplayTest& t, App& app, FakeSeams&) {
                                   static_cast<DisplayChange&>(t).addChannel();
                                   playing(app, ScreenMode::Grid);
                                 },
                                 // The step's pass moves the playhead; the information
                                 // line shows the new step from the next pass on.
                                 [](DisplayTest&, App& app, FakeSeams& seams) {
                                   seams.now += 125;
                                   runPass(app);
                                 },
                                 42, 45},
                      ChangeCase{"oneCell",
                                 [](DisplayTest& t, App& app, FakeSeams&) {
                                   static_cast<DisplayChange&>(t).addChannel();
                                   compose(app);
                                 },
                                 [](DisplayTest&, App& app, FakeSeams&) {
                                   app.editor.writeStep(0, 5, Note);
                                   compose(app);
                                   runPass(app);
                                 },
                                 // Step 5 of the first row: its cell, 11 px square.
                                 49, 60, 159, 170},
                      ChangeCase{"statusLine", nothing,
                                 [](DisplayTest&, App& app, FakeSeams&) {
                                   setStatus(app, "Saved song: a.plix");
                                   runPass(app);
                                 },
                                 229, 237},
                      ChangeCase{"marquee",
                                 [](DisplayTest&, App& app, FakeSeams& seams) {
                                   writeWav("samples/" + std::string(26, 'n') + ".wav", 10);
                                   startSampleBrowser(app.browsers.samples);
                                   app.lines.sampleBrowser = true;
                                   resetMarquee(app);
                                   seams.now += 1000;
                                   runPass(app);  // rested: the line starts to move 180 ms on
                                 },
                                 [](DisplayTest&, App& app, FakeSeams& seams) {
                                   const int32_t x = app.marquee.x;
                                   seams.now += 180;
                                   runPass(app);
                                   EXPECT_NE(app.marquee.x, x);
                                 },
                                 229, 237},
                      ChangeCase{"latencyText",
                                 [](DisplayTest& t, App& app, FakeSeams&) {
                                   static_cast<DisplayChange&>(t).addChannel();
                                   playing(app, ScreenMode::Menu);
                                 },
                                 [](DisplayTest&, App& app, FakeSeams& seams) {
                                   seams.now += 125 + 7;
                                   runPass(app);
                                   EXPECT_EQ(app.transport.latency, 7);
                                 },
                                 229, 237, 208, 320}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, AQuietPassSendsNothing) {
  addTestChannel();
  setStatus(*app, "Saved song: a.plix");
  compose(*app);
  settle();
  const int calls = seams.updateCalls;
  runPasses(20, 1);  // the status line stays, redrawn alike on every pass
  EXPECT_EQ(seams.updateCalls, calls);
  EXPECT_TRUE(displayShowsTheFrame());
}

TEST_F(DisplayTest, TheFirstPassShowsTheWholeScreen) {
  runPass(*app);
  ASSERT_EQ(seams.updatedRects.size(), 1u);
  const SDL_Rect& r = seams.updatedRects[0];
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.w, 320);
  EXPECT_EQ(r.h, 240);
}

TEST_F(DisplayTest, AnUncoveredWindowGetsTheWholeScreenAgain) {
  settle();
  SDL_Event expose{};
  expose.type = SDL_VIDEOEXPOSE;
  seams.push(expose);
  const uint64_t bytes = seams.updatedBytes;
  runPasses(2);
  EXPECT_EQ(seams.updatedBytes - bytes, 320u * 240u * 2u);
}

// An overlay that goes away is taken off the display: the status line after
// its two seconds, the quit question after X.
TEST_F(DisplayTest, AnOverlayThatEndsIsTakenAway) {
  setStatus(*app, "Saved song: a.plix");
  settle();
  seams.now += 2000;
  runPasses(2);
  EXPECT_FALSE(videoShowsText("Saved song: a.plix", 2, 229));
  EXPECT_TRUE(displayShowsTheFrame());
  pressButton(BTN_START);
  EXPECT_TRUE(videoShowsText("Quit? (START to confirm, X to deny)", 2, 229));
  pressButton(BTN_X);
  runPasses(1);
  EXPECT_FALSE(videoShowsText("Quit? (START to confirm, X to deny)", 2, 229));
  EXPECT_TRUE(displayShowsTheFrame());
}

// Full screen on SDL's dummy display, 1024x768: the frame is shown 3x from
// (32, 24), on black.
class FullScreenDisplay : public DisplayTest {
 protected:
  void SetUp() override {
    options.fullscreen = true;
    DisplayTest::SetUp();
  }
  ::testing::AssertionResult showsTheFrameEnlarged() const {
    SDL_Surface* video = app->screen->getVideoSurface();
    if (seams.shownPitch != 1024 * seams.shownBytesPerPixel ||
        seams.shown.size() != static_cast<size_t>(seams.shownPitch) * 768)
      return ::testing::AssertionFailure() << "the display is not 1024x768";
    const uint32_t black = rgb(0, 0, 0);
    for (int dy = 0; dy < 768; ++dy)
      for (int dx = 0; dx < 1024; ++dx) {
        const int x = (dx - 32) / 3, y = (dy - 24) / 3;
        const bool picture = dx >= 32 && dy >= 24 && x < 320 && y < 240;
        const uint32_t want = picture ? readPixel(video, x, y) : black;
        if (videoPixel(dx, dy) != want)
          return ::testing::AssertionFailure() << "display pixel " << dx << "," << dy;
      }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(FullScreenDisplay, ShowsTheFrameEnlargedAndSendsOnlyTheChangedSquares) {
  SDL_Surface* video = app->screen->getVideoSurface();
  EXPECT_EQ(video->w, 320);  // what is drawn on and saved as screenshots
  EXPECT_EQ(video->h, 240);
  settle();
  EXPECT_TRUE(showsTheFrameEnlarged());

  const size_t before = seams.updatedRects.size();
  app->song.bpm = 133;
  runPasses(2);
  EXPECT_TRUE(showsTheFrameEnlarged());
  ASSERT_GT(seams.updatedRects.size(), before);
  for (size_t i = before; i < seams.updatedRects.size(); ++i) {
    const SDL_Rect& r = seams.updatedRects[i];
    // The information line's rows, inside the picture.
    EXPECT_GE(r.x, 32);
    EXPECT_GE(r.y, 24 + 3 * 10);
    EXPECT_LE(r.x + r.w, 32 + 960);
    EXPECT_LE(r.y + r.h, 24 + 3 * 18);
  }
}

}  // namespace
}  // namespace quorvel::test
