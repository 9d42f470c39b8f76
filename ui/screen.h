// The display: SDL start-up with the video mode and joystick, text rendering
// and the drawing primitives everything on screen is made of.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "ui/display_fit.h"
#include "ui/shown_frame.h"

namespace quorvel {

constexpr SDL_Color textColour = {255, 255, 255, 0};

// Text into a new 8-bit colour-keyed surface (null when it cannot be made).
// The caller blits and frees it.
SDL_Surface* renderText(const char* text, SDL_Color colour);
SDL_Surface* renderTextN(const char* text, int length, SDL_Color colour);

// Text straight onto target at (x, y): the same pixels as renderText's
// surface blitted there, without making one (a pass draws its lines without
// touching the heap).
void drawText(SDL_Surface* target, const char* text, int x, int y, SDL_Color colour = textColour);

class Screen {
 public:
  Screen(int32_t width, int32_t height, int32_t bitsPerPixel);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // SDL_Init (audio, video, joystick), the video mode, joystick 0. Full
  // screen the mode is the display's own size: where the screen does not
  // cover it exactly, the video surface is one of the program's, which
  // showScaled enlarges onto `display` as `fit` says.
  bool init(bool fullScreen = false);

  SDL_Surface* getVideoSurface() const { return videoSurface; }
  SDL_Joystick* getJoystick() const { return joystick; }
  int32_t getWidth() const { return width; }
  int32_t getHeight() const { return height; }
  void showCursor(bool on);

  static SDL_Rect makeRect(int x, int y, int w, int h);
  void blit(SDL_Surface* source, SDL_Rect rect);
  void blitOn(SDL_Surface* source, SDL_Rect rect, SDL_Surface* target);
  void blitWholeOn(SDL_Surface* source, SDL_Surface* target);
  void fillRect(int x, int y, int w, int h, int r, int g, int b);
  void fillRectOn(int x, int y, int w, int h, int r, int g, int b, SDL_Surface* target);
  void drawBoxOn(SDL_Rect rect, int r, int g, int b, uint8_t filled, SDL_Surface* target);
  void drawFramedBoxOn(SDL_Rect rect, int fillR, int fillG, int fillB, int borderR, int borderG,
                       int borderB, SDL_Surface* target);

  // Text at (x, y) on target (or the video surface), as drawText.
  void textOn(const char* text, int x, int y, SDL_Surface* target, SDL_Color colour = textColour);
  void text(const char* text, int x, int y, SDL_Color colour = textColour);

  // Writes the video surface to a BMP file; false on failure.
  bool saveScreenshot(const char* path) const;

  SDL_Surface* videoSurface = nullptr;
  // The full-screen display when it is not the video surface itself, and
  // where the screen lies on it.
  SDL_Surface* display = nullptr;
  DisplayFit fit;
  SDL_Joystick* joystick = nullptr;
  // What the display shows; the drawing calls above mark the rows they draw
  // on the video surface in it.
  ShownFrame shown;
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t initCount = 0;
};

}  // namespace quorvel
