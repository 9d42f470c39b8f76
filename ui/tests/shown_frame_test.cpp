// What a pass hands the display: the differing parts of the touched rows.
#include "ui/shown_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/tests/support.h"

namespace quorvel::test {
namespace {

class ShownFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = newDisplaySurface(0, 0, 0);
    ASSERT_TRUE(shown.reset(frame));
    changes();  // the first comparison gives everything
  }
  void TearDown() override { SDL_FreeSurface(frame); }

  // Fills and marks the rows, as the drawing calls do on the video surface.
  void draw(int x, int y, int w, int h, int grey) {
    SDL_Rect r = Screen::makeRect(x, y, w, h);
    SDL_FillRect(frame, &r, SDL_MapRGB(frame->format, grey, grey, grey));
    shown.touch(y, h);
  }
  std::vector<SDL_Rect> changes() {
    std::vector<SDL_Rect> rects(ShownFrame::MAX_ROWS);
    rects.resize(static_cast<size_t>(shown.changes(frame, rects.data())));
    return rects;
  }

  SDL_Surface* frame = nullptr;
  ShownFrame shown;
};

bool same(const SDL_Rect& r, int x, int y, int w, int h) {
  return r.x == x && r.y == y && r.w == w && r.h == h;
}

TEST_F(ShownFrameTest, SeparateChangesAreSeparateRectanglesAsWideAsTheirRows) {
  draw(10, 5, 3, 2, 255);
  draw(40, 6, 5, 1, 255);  // the same rows: one rectangle over both
  draw(100, 200, 7, 4, 128);
  const auto rects = changes();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_TRUE(same(rects[0], 10, 5, 35, 2));
  EXPECT_TRUE(same(rects[1], 100, 200, 7, 4));
  EXPECT_EQ(shown.bytesShown, 320u * 240 * 2 + (35 * 2 + 7 * 4) * 2);
}

TEST_F(ShownFrameTest, DrawingWhatIsShownAlreadySendsNothing) {
  draw(10, 5, 3, 2, 0);  // black on black
  EXPECT_TRUE(changes().empty());
}

TEST_F(ShownFrameTest, ARowDrawnLastPassIsComparedOnceMore) {
  draw(10, 5, 3, 2, 255);
  EXPECT_EQ(changes().size(), 1u);
  // The next pass covers it again without marking it (the back buffer's
  // copy): the display must lose the overlay.
  SDL_FillRect(frame, nullptr, SDL_MapRGB(frame->format, 0, 0, 0));
  const auto rects = changes();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_TRUE(same(rects[0], 10, 5, 3, 2));
  // A row untouched for two passes is not looked at.
  draw(0, 100, 1, 1, 0);
  SDL_Rect hidden = Screen::makeRect(0, 50, 1, 1);
  SDL_FillRect(frame, &hidden, SDL_MapRGB(frame->format, 255, 255, 255));
  EXPECT_TRUE(changes().empty());
  shown.compareEveryRow = true;  // unless every row is
  EXPECT_EQ(changes().size(), 1u);
}

TEST_F(ShownFrameTest, AfterForgetEverythingIsSentAgain) {
  shown.forget();
  const auto rects = changes();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_TRUE(same(rects[0], 0, 0, 320, 240));
}

}  // namespace
}  // namespace quorvel::test
