// The screen on a full-screen display of another size. Each screen pixel
// becomes a square of whole display pixels, as large as the display allows,
// and the picture sits in the middle on black: pixel art stays sharp, every
// pixel the same size, and nothing is cut off.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace quorvel {

struct DisplayFit {
  int screenWidth = 320;
  int screenHeight = 240;
  // The video mode to ask for: the display's size, or the screen's.
  int width = 320;
  int height = 240;
  int scale = 1;  // display pixels a screen pixel spans, across and down
  int x = 0;      // where the picture's top-left pixel lies on the display
  int y = 0;
  // The display's size as SDL gave it (0: unknown).
  int displayWidth = 0;
  int displayHeight = 0;
  // The program can draw on the display itself.
  bool direct() const { return width == screenWidth && height == screenHeight; }
  // The display is smaller than the screen either way: no scale shows the
  // screen whole with each pixel at least one display pixel.
  bool tooSmall() const {
    return displayWidth > 0 && displayHeight > 0 &&
           (displayWidth < screenWidth || displayHeight < screenHeight);
  }
};

// How a screenW x screenH screen fills a displayW x displayH display. A
// display of unknown size (0) gets the screen's own size, which SDL fits to
// the display as well as it can; so does one that is too small, which the
// program refuses.
DisplayFit fitOnDisplay(int screenW, int screenH, int displayW, int displayH);

// Copies the `count` rectangles of `screen` onto `display` where `fit`
// places them, each pixel a scale x scale square (both surfaces in one pixel
// format), and turns each rectangle into the display's. One covering the
// whole screen becomes the whole display, so that the border is shown too
// (on the first frame, and when the display lost its picture).
void showScaled(SDL_Surface* screen, SDL_Surface* display, const DisplayFit& fit, int count,
                SDL_Rect* rects);

// Mouse events of the display in screen pixels. Over the border the pointer
// reads as the nearest edge of the screen, so a drag that overshoots the
// picture keeps to its edge, as it would at a window's edge. A press on the
// border does nothing: a tap beside the picture is not a tap on its edge
// control. Its release goes with it, and the button does not read as held
// meanwhile. Relative motion stays in display pixels (the program reads
// positions only).
class DisplayPointer {
 public:
  DisplayPointer() = default;
  explicit DisplayPointer(const DisplayFit& fit) : fit_(fit) {}

  // False: the event is dropped.
  bool toScreen(SDL_Event& event);
  // The held buttons of SDL's mask that the program may see.
  uint8_t held(uint8_t buttons) const { return buttons & static_cast<uint8_t>(~borderPresses_); }
  // Where screen pixel (x, y) lies on the display: the middle of its square,
  // which toScreen brings back to (x, y).
  void toDisplay(int x, int y, int* displayX, int* displayY) const;

 private:
  DisplayFit fit_;
  uint8_t borderPresses_ = 0;  // SDL_BUTTON masks
};

}  // namespace quorvel
