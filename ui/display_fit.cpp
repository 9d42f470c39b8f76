/*
 * Enlarges a screen by a whole factor, centres it on the display and maps mouse positions back.
 * fitOnDisplay works out the scale and offsets; showScaled and DisplayPointer both work from such
 * a DisplayFit, so drawing and clicking agree on where a pixel lies. showScaled keeps nothing
 * between calls, but DisplayPointer remembers which buttons went down on the border, so toScreen
 * has to see presses and releases in the order they happen.
 */
#include "ui/display_fit.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

DisplayFit fitOnDisplay(int screenW, int screenH, int displayW, int displayH) {
  DisplayFit fit;
  fit.screenWidth = fit.width = screenW;
  fit.screenHeight = fit.height = screenH;
  fit.displayWidth = std::max(displayW, 0);
  fit.displayHeight = std::max(displayH, 0);
  // Past this return both quotients below are at least 1. A 320x240 screen on 1920x1080 gets scale
  // min(6, 4) = 4, x = (1920 - 1280) / 2 = 320 and y = (1080 - 960) / 2 = 60.
  if (screenW <= 0 || screenH <= 0 || displayW < screenW || displayH < screenH) return fit;
  fit.width = displayW;
  fit.height = displayH;
  fit.scale = std::min(displayW / screenW, displayH / screenH);
  fit.x = (displayW - screenW * fit.scale) / 2;
  fit.y = (displayH - screenH * fit.scale) / 2;
  return fit;
}

namespace {

bool lock(SDL_Surface* s) { return !SDL_MUSTLOCK(s) || SDL_LockSurface(s) == 0; }
void unlock(SDL_Surface* s) {
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

// One screen row of `w` pixels widened into a display row.
void widenRow(const uint8_t* from, uint8_t* to, int w, int bytesPerPixel, int scale) {
  if (scale == 1) {
    std::memcpy(to, from, static_cast<size_t>(w) * bytesPerPixel);
    return;
  }
  for (int x = 0; x < w; ++x, from += bytesPerPixel) {
    for (int k = 0; k < scale; ++k, to += bytesPerPixel) std::memcpy(to, from, bytesPerPixel);
  }
}

}  // namespace

void showScaled(SDL_Surface* screen, SDL_Surface* display, const DisplayFit& fit, int count,
                SDL_Rect* rects) {
  const int bytesPerPixel = screen->format->BytesPerPixel;
  // Pixels are copied as raw bytes without colour conversion, so differing pixel sizes end the
  // call with nothing drawn and the rectangles still in screen coordinates.
  if (display->format->BytesPerPixel != bytesPerPixel || !lock(screen)) return;
  if (!lock(display)) {
    unlock(screen);
    return;
  }
  const int n = fit.scale;
  for (int i = 0; i < count; ++i) {
    SDL_Rect& r = rects[i];
    const int left = std::max<int>(r.x, 0), top = std::max<int>(r.y, 0);
    const int right = std::min(r.x + r.w, screen->w), bottom = std::min(r.y + r.h, screen->h);
    const size_t rowBytes = static_cast<size_t>(std::max(right - left, 0)) * n * bytesPerPixel;
    for (int y = top; y < bottom; ++y) {
      const auto* from =
          static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch + left * bytesPerPixel;
      auto* first = static_cast<uint8_t*>(display->pixels) + (fit.y + y * n) * display->pitch +
                    (fit.x + left * n) * bytesPerPixel;
      widenRow(from, first, right - left, bytesPerPixel, n);
      // Only the first display row is widened pixel by pixel; the n - 1 rows under it are copies
      // of it.
      for (int k = 1; k < n; ++k) std::memcpy(first + k * display->pitch, first, rowBytes);
    }
    if (left == 0 && top == 0 && right == screen->w && bottom == screen->h) {
      r = {0, 0, static_cast<Uint16>(display->w), static_cast<Uint16>(display->h)};
    } else {
      // With scale 4 and offsets 320 and 60, the screen rectangle {10, 20, 8, 8} becomes {360,
      // 140, 32, 32}.
      r = {static_cast<Sint16>(fit.x + left * n), static_cast<Sint16>(fit.y + top * n),
           static_cast<Uint16>(std::max(right - left, 0) * n),
           static_cast<Uint16>(std::max(bottom - top, 0) * n)};
    }
  }
  unlock(display);
  unlock(screen);
}

namespace {

// Floor division: a pixel left of the picture stays left of it.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

bool DisplayPointer::toScreen(SDL_Event& event) {
  if (fit_.direct()) return true;
  Uint16* px = nullptr;
  Uint16* py = nullptr;
  switch (event.type) {
    case SDL_MOUSEMOTION:
      px = &event.motion.x;
      py = &event.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      px = &event.button.x;
      py = &event.button.y;
      break;
    default: return true;
  }
  // SDL hands positions left of or above the window on as 16-bit wrap-arounds.
  const int sx = floorDiv(static_cast<Sint16>(*px) - fit_.x, fit_.scale);
  // Rounding down matters just outside the picture: with offset 60 and scale 4, display row 58
  // gives -2 and so screen row -1, on the border. Plain division would give 0, a hit on the top
  // row.
  const int sy = floorDiv(static_cast<Sint16>(*py) - fit_.y, fit_.scale);
  const bool onBorder = sx < 0 || sy < 0 || sx >= fit_.screenWidth || sy >= fit_.screenHeight;
  // borderPresses_ has eight bits, one for each of buttons 1 to 8; a higher button is not tracked
  // and just has its position clamped.
  if (event.type != SDL_MOUSEMOTION && event.button.button >= 1 && event.button.button <= 8) {
    const auto mask = static_cast<uint8_t>(SDL_BUTTON(event.button.button));
    if (event.type == SDL_MOUSEBUTTONDOWN && onBorder) {
      borderPresses_ |= mask;
      return false;
    }
    // The release is dropped wherever the pointer is by then, even over the picture. One whose
    // press began on the picture passes, clamped if it ends on the border.
    if (event.type == SDL_MOUSEBUTTONUP && (borderPresses_ & mask)) {
      borderPresses_ &= static_cast<uint8_t>(~mask);
      return false;
    }
  }
  *px = static_cast<Uint16>(std::clamp(sx, 0, fit_.screenWidth - 1));
  *py = static_cast<Uint16>(std::clamp(sy, 0, fit_.screenHeight - 1));
  return true;
}

void DisplayPointer::toDisplay(int x, int y, int* displayX, int* displayY) const {
  *displayX = fit_.x + x * fit_.scale + fit_.scale / 2;
  *displayY = fit_.y + y * fit_.scale + fit_.scale / 2;
}

}  // namespace quorvel
