/*
 * Draws with Screen's rectangle, box and blit calls and compares the resulting pixels with points
 * worked out by hand; start-up, rectangle packing and screenshots are checked too. The drawing
 * tests get a fresh surface each from SurfaceTest but share one Screen, so what SDL has started
 * persists from test to test. The screenshot test draws on the video surface itself.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "ui/screen.h"
#include "ui/tests/support.h"

namespace quorvel::test {
namespace {

using Points = std::set<std::pair<int, int>>;

// Every pixel of the area (x0, y0, w, h) is `ink` exactly at `points`,
// otherwise the fixture's ground.
::testing::AssertionResult exactly(SDL_Surface* s, const Points& points, Uint32 ink, Uint32 ground,
                                   int x0, int y0, int w, int h) {
  // The area must lie inside the surface, since pixelAt reads without a bounds check; the first
  // wrong pixel ends the search.
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const Uint32 want = points.count({x, y}) ? ink : ground;
      if (pixelAt(s, x, y) != want)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
    }
  return ::testing::AssertionSuccess();
}

TEST(ScreenInit, VideoModeAndJoystick) {
  Screen& s = screen();
  ASSERT_NE(s.getVideoSurface(), nullptr);
  EXPECT_EQ(s.getVideoSurface()->w, 320);
  EXPECT_EQ(s.getVideoSurface()->h, 240);
  EXPECT_EQ(s.getVideoSurface()->format->BitsPerPixel, 16);
  EXPECT_EQ(s.initCount, 1);
  EXPECT_EQ(s.getWidth(), 320);
  EXPECT_EQ(s.getHeight(), 240);
  // SDL_WasInit(0) returns the mask of every running subsystem, so other bits may be set as well,
  // but each of these must be.
  EXPECT_EQ(SDL_WasInit(0) & 0x230u, 0x230u);
  // The dummy driver has no joystick; start-up goes on without one.
  EXPECT_EQ(s.getJoystick(), nullptr);
}

TEST(ScreenInit, ConstructionTouchesNothing) {
  Screen unused(100, 50, 8);
  EXPECT_EQ(unused.initCount, 0);
  EXPECT_EQ(unused.getVideoSurface(), nullptr);
  EXPECT_EQ(unused.bitsPerPixel, 8);
  // Destroying a Screen that never started must not quit the shared SDL.
}

TEST(ScreenInit, UnstartedScreenLeavesSdlRunning) {
  { Screen unused(320, 240, 16); }
  // The inner scope has ended, so the destructor has run by now.
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(MakeRect, KeepsLow16Bits) {
  // SDL_Rect has 16-bit fields, x and y signed, w and h unsigned: 65541 becomes 5, -1 stays, 70000
  // becomes 4464.
  const SDL_Rect r = Screen::makeRect(65536 + 5, -1, 70000, 3);
  EXPECT_EQ(r.x, 5);
  EXPECT_EQ(r.y, -1);
  EXPECT_EQ(r.w, 70000 - 65536);
  EXPECT_EQ(r.h, 3);
}

using Primitives = SurfaceTest;

TEST_F(Primitives, FramedBoxLeavesCornersOut) {
  screen().drawFramedBoxOn(Screen::makeRect(10, 10, 4, 2), 1, 2, 3, 250, 0, 0, target);
  Points fill, border;
  for (int x = 10; x <= 13; ++x)
    for (int y = 10; y <= 11; ++y) fill.insert({x, y});
  for (int x = 10; x <= 13; ++x) border.insert({x, 9}), border.insert({x, 12});
  for (int y = 10; y <= 11; ++y) border.insert({9, y}), border.insert({14, y});
  // The area reaches past the border, so the four corners such as (9, 9) must still be ground.
  for (int y = 5; y < 17; ++y)
    for (int x = 5; x < 19; ++x) {
      const Uint32 want = fill.count({x, y})     ? mapped(1, 2, 3)
                          : border.count({x, y}) ? mapped(250, 0, 0)
                                                 : ground();
      ASSERT_EQ(pixelAt(target, x, y), want) << x << ", " << y;
    }
}

TEST_F(Primitives, BoxOutlineIsTheEdgeOnly) {
  screen().drawBoxOn(Screen::makeRect(0, 0, 10, 10), 0, 255, 0, 0, target);
  Points edge;
  for (int i = 0; i < 10; ++i)
    edge.insert({i, 0}), edge.insert({i, 9}), edge.insert({0, i}), edge.insert({9, i});
  // Four sides of 10 share their corners, and the set holds each corner once: 40 - 4 = 36.
  EXPECT_EQ(edge.size(), 36u);
  EXPECT_TRUE(exactly(target, edge, mapped(0, 255, 0), ground(), 0, 0, 20, 20));
}

TEST_F(Primitives, FilledBoxAndFillCoverTheRectangle) {
  screen().drawBoxOn(Screen::makeRect(2, 3, 5, 4), 9, 9, 9, 1, target);
  // 266, 532 and -226 keep 10, 20 and 30 in their low 8 bits.
  screen().fillRectOn(30, 3, 2, 2, 256 + 10, 512 + 20, -256 + 30, target);  // low 8 bits only
  Points box, fill;
  for (int x = 2; x < 7; ++x)
    for (int y = 3; y < 7; ++y) box.insert({x, y});
  for (int x = 30; x < 32; ++x)
    for (int y = 3; y < 5; ++y) fill.insert({x, y});
  EXPECT_TRUE(exactly(target, box, mapped(9, 9, 9), ground(), 0, 0, 20, 10));
  EXPECT_TRUE(exactly(target, fill, mapped(10, 20, 30), ground(), 20, 0, 20, 10));
}

TEST_F(Primitives, NegativeAndOversizeRectanglesAreClipped) {
  // -5 + 8 leaves three columns and three rows on the surface.
  screen().fillRectOn(-5, -5, 8, 8, 255, 0, 0, target);
  screen().drawFramedBoxOn(Screen::makeRect(310, 235, 40, 40), 0, 0, 255, 0, 255, 0, target);
  Points corner;
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) corner.insert({x, y});
  EXPECT_TRUE(exactly(target, corner, mapped(255, 0, 0), ground(), 0, 0, 10, 10));
  // The interior starts at (310, 235) and runs off the right and bottom edges, so only the left
  // border at x 309 and the top border at y 234 remain visible.
  EXPECT_EQ(pixelAt(target, 319, 239), mapped(0, 0, 255));
  EXPECT_EQ(pixelAt(target, 309, 236), mapped(0, 255, 0));
  EXPECT_EQ(pixelAt(target, 312, 234), mapped(0, 255, 0));
  EXPECT_EQ(pixelAt(target, 309, 234), ground());
}

TEST_F(Primitives, BlitsPlaceTheWholeSourceAtTheCorner) {
  SDL_Surface* source = newDisplaySurface(7, 7, 7);
  SDL_Surface* small = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, 16, target->format->Rmask,
                                            target->format->Gmask, target->format->Bmask, 0);
  SDL_FillRect(small, nullptr, SDL_MapRGB(small->format, 255, 255, 0));
  screen().blitWholeOn(source, target);
  // The source's grey differs from the fixture's ground, so a single uncopied pixel would show.
  EXPECT_TRUE(noneOf(target, 0, 0, 320, 240, ground()));
  screen().blitOn(small, Screen::makeRect(40, 50, 1, 1), target);  // w, h ignored
  Points rect;
  for (int x = 40; x < 43; ++x)
    for (int y = 50; y < 52; ++y) rect.insert({x, y});
  EXPECT_TRUE(exactly(target, rect, mapped(255, 255, 0), mapped(7, 7, 7), 35, 45, 15, 15));
  screen().blitOn(nullptr, Screen::makeRect(0, 0, 0, 0), target);  // nothing, no crash
  SDL_FreeSurface(small);
  SDL_FreeSurface(source);
}

TEST(Screenshot, WritesTheVideoSurfaceAsBmp) {
  Screen& s = screen();
  // The video surface is shared by the whole binary, so it is blackened first.
  s.fillRect(0, 0, 320, 240, 0, 0, 0);
  s.fillRect(5, 6, 1, 1, 255, 0, 0);
  // The process id keeps test binaries running side by side from writing the same file.
  const std::string path = "/tmp/quorvel_ui_shot_" + std::to_string(getpid()) + ".bmp";
  ASSERT_TRUE(s.saveScreenshot(path.c_str()));
  SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
  ASSERT_NE(loaded, nullptr);
  // The loaded BMP has its own pixel format; only after conversion can its pixels be compared with
  // mapped().
  SDL_Surface* back = SDL_DisplayFormat(loaded);
  SDL_FreeSurface(loaded);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->w, 320);
  EXPECT_EQ(back->h, 240);
  EXPECT_EQ(pixelAt(back, 5, 6), mapped(255, 0, 0));
  EXPECT_EQ(pixelAt(back, 6, 6), mapped(0, 0, 0));
  SDL_FreeSurface(back);
  std::remove(path.c_str());
  EXPECT_FALSE(s.saveScreenshot("/nonexistent-dir/x.bmp"));
}

}  // namespace
}  // namespace quorvel::test
