// The screen on a full-screen display: the scale and place it gets, the
// enlarged picture, and the pointer brought back to screen pixels.
#include "ui/display_fit.h"

#include <gtest/gtest.h>

#include "ui/tests/support.h"

namespace quorvel::test {
namespace {

struct FitCase {
  int displayW, displayH;
  int scale, x, y;
  int modeW, modeH;
  bool tooSmall;
};

const FitCase FIT_CASES[] = {
    {320, 240, 1, 0, 0, 320, 240, false},    // the handheld's own size: as it is
    {480, 320, 1, 80, 40, 480, 320, false},  // too small for 2x: centred on black
    {640, 480, 2, 0, 0, 640, 480, false},
    {800, 480, 2, 80, 0, 800, 480, false},  // the height decides
    {1920, 1080, 4, 320, 60, 1920, 1080, false},
    {1024, 768, 3, 32, 24, 1024, 768, false},
    {321, 241, 1, 0, 0, 321, 241, false},  // an odd pixel left over goes right and down
    // Smaller than the screen either way: refused by the program. Unknown:
    // the screen's own mode, which SDL fits to the display.
    {240, 160, 1, 0, 0, 320, 240, true},
    {480, 200, 1, 0, 0, 320, 240, true},
    {319, 240, 1, 0, 0, 320, 240, true},
    {320, 239, 1, 0, 0, 320, 240, true},
    {100, 100, 1, 0, 0, 320, 240, true},
    {0, 0, 1, 0, 0, 320, 240, false},
};

std::string sizeName(const FitCase& c) {
  return std::to_string(c.displayW) + "x" + std::to_string(c.displayH);
}

TEST(DisplayFit, LargestWholeScaleCentred) {
  for (const FitCase& c : FIT_CASES) {
    SCOPED_TRACE(sizeName(c));
    const DisplayFit fit = fitOnDisplay(320, 240, c.displayW, c.displayH);
    EXPECT_EQ(fit.scale, c.scale);
    EXPECT_EQ(fit.x, c.x);
    EXPECT_EQ(fit.y, c.y);
    EXPECT_EQ(fit.width, c.modeW);
    EXPECT_EQ(fit.height, c.modeH);
    EXPECT_EQ(fit.direct(), c.modeW == 320 && c.modeH == 240);
    EXPECT_EQ(fit.tooSmall(), c.tooSmall);
  }
}

// A 4x3 screen of distinct pixels on a 13x8 display: 2x at (2, 1).
class ShowScaled : public ::testing::Test {
 protected:
  void SetUp() override {
    const SDL_PixelFormat* f = screen().getVideoSurface()->format;
    small = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 3, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask,
                                 f->Amask);
    display = SDL_CreateRGBSurface(SDL_SWSURFACE, 13, 8, f->BitsPerPixel, f->Rmask, f->Gmask,
                                   f->Bmask, f->Amask);
    ASSERT_TRUE(small && display);
    SDL_FillRect(display, nullptr, mapped(0, 0, 0));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        SDL_Rect r = Screen::makeRect(x, y, 1, 1);
        SDL_FillRect(small, &r, mapped(20 + 50 * x, 40 + 60 * y, 200));
      }
    fit = fitOnDisplay(4, 3, 13, 8);
    ASSERT_EQ(fit.scale, 2);
    ASSERT_EQ(fit.x, 2);
    ASSERT_EQ(fit.y, 1);
  }
  void TearDown() override {
    SDL_FreeSurface(small);
    SDL_FreeSurface(display);
  }
  // The display pixel's screen pixel, or black on the border.
  Uint32 expected(int dx, int dy) const {
    const int x = (dx - 2) / 2, y = (dy - 1) / 2;
    if (dx < 2 || dy < 1 || x >= 4 || y >= 3) return mapped(0, 0, 0);
    return pixelAt(small, x, y);
  }
  SDL_Surface* small = nullptr;
  SDL_Surface* display = nullptr;
  DisplayFit fit;
};

TEST_F(ShowScaled, TheWholeScreenIsEachPixelASquareCentredOnBlack) {
  SDL_Rect all = Screen::makeRect(0, 0, 4, 3);
  showScaled(small, display, fit, 1, &all);
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 13; ++dx)
      EXPECT_EQ(pixelAt(display, dx, dy), expected(dx, dy)) << "at " << dx << "," << dy;
  // The border goes to the display with the picture.
  EXPECT_TRUE(all.x == 0 && all.y == 0 && all.w == 13 && all.h == 8);
}

TEST_F(ShowScaled, APartCopiesOnlyItsSquaresAndNamesThem) {
  SDL_Rect parts[2] = {Screen::makeRect(1, 1, 2, 1), Screen::makeRect(3, 2, 1, 1)};
  showScaled(small, display, fit, 2, parts);
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 13; ++dx) {
      const bool inFirst = dx >= 4 && dx < 8 && dy >= 3 && dy < 5;
      const bool inSecond = dx >= 8 && dx < 10 && dy >= 5 && dy < 7;
      const Uint32 want = inFirst || inSecond ? expected(dx, dy) : mapped(0, 0, 0);
      EXPECT_EQ(pixelAt(display, dx, dy), want) << "at " << dx << "," << dy;
    }
  EXPECT_TRUE(parts[0].x == 4 && parts[0].y == 3 && parts[0].w == 4 && parts[0].h == 2);
  EXPECT_TRUE(parts[1].x == 8 && parts[1].y == 5 && parts[1].w == 2 && parts[1].h == 2);
}

SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = static_cast<Uint16>(x);
  e.motion.y = static_cast<Uint16>(y);
  return e;
}

SDL_Event button(Uint8 type, int which, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = static_cast<Uint8>(which);
  e.button.x = static_cast<Uint16>(x);
  e.button.y = static_cast<Uint16>(y);
  return e;
}

// 800x480: 2x, the picture from x 80 to 719.
struct PointCase {
  int x, y;
  int screenX, screenY;
};

TEST(DisplayPointer, PositionsComeBackInScreenPixelsClampedAtTheBorder) {
  const PointCase cases[] = {
      {80, 0, 0, 0},        {81, 1, 0, 0},        {82, 2, 1, 1},
      {719, 479, 319, 239}, {10, 100, 0, 50},     {790, 100, 319, 50},
      {400, 0, 160, 0},     {65496, 65500, 0, 0}, {720, 240, 319, 120},
  };
  DisplayPointer pointer(fitOnDisplay(320, 240, 800, 480));
  for (const PointCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    SDL_Event m = motion(c.x, c.y);
    ASSERT_TRUE(pointer.toScreen(m));
    EXPECT_EQ(m.motion.x, c.screenX);
    EXPECT_EQ(m.motion.y, c.screenY);
  }
}

// On every display the screen is enlarged on, a press on the picture's first
// and last pixels reaches the screen's corners, and one on the first display
// pixel beside the picture, on each side, is a press on the border (left and
// above the display, SDL hands the position on as a 16-bit wrap-around).
TEST(DisplayPointer, ThePictureEndsAtItsLastPixelOnEveryDisplay) {
  for (const FitCase& c : FIT_CASES) {
    const DisplayFit fit = fitOnDisplay(320, 240, c.displayW, c.displayH);
    if (fit.direct()) continue;  // events pass as they are
    SCOPED_TRACE(sizeName(c));
    const int left = fit.x, top = fit.y;
    const int right = fit.x + 320 * fit.scale - 1, bottom = fit.y + 240 * fit.scale - 1;
    const PointCase onPicture[] = {
        {left, top, 0, 0}, {right, bottom, 319, 239}, {left, bottom, 0, 239}, {right, top, 319, 0}};
    for (const PointCase& p : onPicture) {
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
      DisplayPointer pointer(fit);
      SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, p.x, p.y);
      ASSERT_TRUE(pointer.toScreen(down));
      EXPECT_EQ(down.button.x, p.screenX);
      EXPECT_EQ(down.button.y, p.screenY);
    }
    const int beside[][2] = {{left - 1, top},     {left, top - 1},    {right + 1, bottom},
                             {right, bottom + 1}, {left - 1, bottom}, {right + 1, top}};
    for (const auto& at : beside) {
      SCOPED_TRACE(std::to_string(at[0]) + "," + std::to_string(at[1]));
      DisplayPointer pointer(fit);
      SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, at[0], at[1]);
      EXPECT_FALSE(pointer.toScreen(down));
      EXPECT_EQ(pointer.held(SDL_BUTTON_LMASK), 0);
    }
  }
}

TEST(DisplayPointer, APressOnTheBorderIsLeftOutWithItsRelease) {
  DisplayPointer pointer(fitOnDisplay(320, 240, 800, 480));
  SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 40, 200);
  EXPECT_FALSE(pointer.toScreen(down));
  EXPECT_EQ(pointer.held(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK), SDL_BUTTON_RMASK);
  SDL_Event up = button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 400, 200);  // dragged onto the picture
  EXPECT_FALSE(pointer.toScreen(up));
  EXPECT_EQ(pointer.held(SDL_BUTTON_LMASK), SDL_BUTTON_LMASK);

  // Pressed on the picture and released beside it: both arrive, the
  // release at the edge.
  down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 719, 200);
  ASSERT_TRUE(pointer.toScreen(down));
  EXPECT_EQ(down.button.x, 319);
  EXPECT_EQ(down.button.y, 100);
  up = button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 790, 200);
  ASSERT_TRUE(pointer.toScreen(up));
  EXPECT_EQ(up.button.x, 319);

  // The wheel over the border scrolls nothing.
  SDL_Event wheel = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELDOWN, 795, 10);
  EXPECT_FALSE(pointer.toScreen(wheel));
  wheel.type = SDL_MOUSEBUTTONUP;
  EXPECT_FALSE(pointer.toScreen(wheel));
}

TEST(DisplayPointer, AWarpLandsOnThePixelItAimsAt) {
  for (const DisplayFit& fit :
       {fitOnDisplay(320, 240, 1920, 1080), fitOnDisplay(320, 240, 480, 320)}) {
    DisplayPointer pointer(fit);
    for (int y = 0; y < 240; y += 7)
      for (int x = 0; x < 320; x += 3) {
        int dx = 0, dy = 0;
        pointer.toDisplay(x, y, &dx, &dy);
        SDL_Event m = motion(dx, dy);
        ASSERT_TRUE(pointer.toScreen(m));
        ASSERT_EQ(m.motion.x, x);
        ASSERT_EQ(m.motion.y, y);
      }
  }
}

TEST(DisplayPointer, AWindowOrAnExactDisplayPassesEventsAsTheyAre) {
  DisplayPointer pointer(fitOnDisplay(320, 240, 320, 240));
  SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 65496, 500);
  ASSERT_TRUE(pointer.toScreen(down));
  EXPECT_EQ(down.button.x, 65496);
  EXPECT_EQ(down.button.y, 500);
  EXPECT_EQ(pointer.held(SDL_BUTTON_LMASK), SDL_BUTTON_LMASK);
}

}  // namespace
}  // namespace quorvel::test
