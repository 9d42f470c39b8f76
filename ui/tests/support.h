// Shared by the ui tests: one Screen per test binary (SDL's dummy video
// driver), a back buffer in the display format and pixel helpers that compare
// mapped values of the display's pixel format.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ui/font.h"
#include "ui/screen.h"

namespace quorvel::test {

Screen& screen();
// A fresh back buffer (display format), filled with `fill`; freed by the fixture.
SDL_Surface* newDisplaySurface(uint8_t r, uint8_t g, uint8_t b);

inline Uint32 mapped(int r, int g, int b) {
  return SDL_MapRGB(screen().getVideoSurface()->format, r & 255, g & 255, b & 255);
}

inline Uint32 pixelAt(SDL_Surface* s, int x, int y) {
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
  Uint32 value = 0;
  switch (s->format->BytesPerPixel) {
    case 1: value = row[x]; break;
    case 2: value = reinterpret_cast<const Uint16*>(row)[x]; break;
    case 4: value = reinterpret_cast<const Uint32*>(row)[x]; break;
    default: ADD_FAILURE() << "unexpected depth"; break;
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return value;
}

// Every pixel of the text's cells: ink pixels in `ink`, the others in
// `ground`. Only plain characters (no control codes).
inline ::testing::AssertionResult textAt(SDL_Surface* s, const std::string& text, int x0, int y0,
                                         Uint32 ink, Uint32 ground) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<uint8_t>(text[i]);
    for (int r = 0; r < 8; ++r) {
      for (int b = 7; b >= 0; --b) {
        const int x = x0 + 8 * static_cast<int>(i) + 7 - b;
        const int y = y0 + r;
        if (x < 0 || x >= s->w || y < 0 || y >= s->h) continue;
        const bool set = fontGlyphs[8 * code + r] & (1u << b);
        const Uint32 want = set ? ink : ground;
        const Uint32 got = pixelAt(s, x, y);
        if (got != want) {
          return ::testing::AssertionFailure()
                 << "text \"" << text << "\" char " << i << " pixel (" << x << ", " << y
                 << "): got " << got << " want " << want;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// True when no pixel of the rectangle has value `v`.
inline bool noneOf(SDL_Surface* s, int x0, int y0, int w, int h, Uint32 v) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (pixelAt(s, x, y) == v) return false;
  return true;
}

// Fixture owning one display-format surface.
class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { target = newDisplaySurface(0, 64, 96); }
  void TearDown() override { SDL_FreeSurface(target); }
  Uint32 ground() const { return mapped(0, 64, 96); }
  SDL_Surface* target = nullptr;
};

}  // namespace quorvel::test

namespace quorvel::test {

// Ink pixels only, for texts drawn over mixed ground.
inline ::testing::AssertionResult inkAt(SDL_Surface* s, const std::string& text, int x0, int y0,
                                        Uint32 ink) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<uint8_t>(text[i]);
    for (int r = 0; r < 8; ++r)
      for (int b = 7; b >= 0; --b) {
        const int x = x0 + 8 * static_cast<int>(i) + 7 - b;
        const int y = y0 + r;
        if (x < 0 || x >= s->w || y < 0 || y >= s->h) continue;
        if ((fontGlyphs[8 * code + r] & (1u << b)) && pixelAt(s, x, y) != ink)
          return ::testing::AssertionFailure()
                 << "text \"" << text << "\" ink at (" << x << ", " << y << ")";
      }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quorvel::test
