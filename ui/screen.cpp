/*
 * Starts SDL, opens the video mode and draws text, boxes and blits. Text is made either into a new
 * colour-keyed surface or straight onto a target; both ways walk the bytes with readChar, fetch
 * glyphRows and place characters on an 8-pixel grid. Box and fill calls end in fillRectOn, blits
 * in blitOn and text in textOn, and these three also mark the rows in `shown` when the target is
 * the video surface. Until init has succeeded there is no video surface for them to draw on.
 */
#include "ui/screen.h"

#include <cstring>

#include "ui/glyphs.h"

namespace quorvel {

namespace {

constexpr uint8_t TAB = 9;
constexpr uint8_t LF = 10;
constexpr uint8_t CR = 13;

// Tab stops lie every 4 columns: clearing the low two bits and adding 4 takes column 5 to 8.
// Column 4 also goes to 8, so a tab advances by at least one column.
int nextTabStop(int col) { return (col & ~3) + 4; }

}  // namespace

SDL_Surface* renderText(const char* text, SDL_Color colour) {
  return renderTextN(text, text ? static_cast<int>(std::strlen(text)) : 0, colour);
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): two passes walk the text alike
SDL_Surface* renderTextN(const char* text, int length, SDL_Color colour) {
  // A null text or negative length becomes 0, so neither pass reads a byte and the surface asked
  // for is 0 by 0.
  if (!text || length < 0) length = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);

  // Measuring pass.
  int col = 0;
  int bottom = 8;
  int w = 0;
  int h = 0;
  // The text ends at `length` bytes or at a NUL, whichever comes first.
  for (int i = 0; i < length && bytes[i] != 0;) {
    const uint8_t c = bytes[i];
    int step = 1;
    if (c == TAB) {
      col = nextTabStop(col);
    } else if (c == LF) {
      col = 0;
      bottom += 8;
    } else if (c != CR) {
      // A character takes one column however many bytes encode it. This pass must advance exactly
      // as the drawing pass does, or ink would land outside the surface.
      step = readChar(text + i, static_cast<size_t>(length - i)).bytes;
      ++col;
    }
    i += step;
    // The size is the furthest reach of the longest line. "ab\n" gives 16 by 16, because the line
    // feed already opens a second line, and "a\t" gives 32 by 8.
    if (8 * col > w) w = 8 * col;
    if (bottom > h) h = bottom;
  }

  SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
  if (!surface) return nullptr;

  // The background differs from the text colour in every component, so the
  // colour key never hides ink.
  SDL_Color background;
  // Adding 126 modulo 255 cannot give back the same value: 255 becomes 126 and 200 becomes 71.
  background.r = static_cast<Uint8>((colour.r + 126) % 255);
  background.g = static_cast<Uint8>((colour.g + 126) % 255);
  background.b = static_cast<Uint8>((colour.b + 126) % 255);
  background.unused = 0;
  SDL_SetColorKey(surface, SDL_SRCCOLORKEY,
                  SDL_MapRGB(surface->format, background.r, background.g, background.b));
  // Pixel value 0 is the background and 1 the text colour, which is why the drawing pass writes
  // nothing but ones.
  SDL_Color colours[2] = {background, colour};
  SDL_SetColors(surface, colours, 0, 2);

  // Drawing pass: ink pixels become 1, the rest stays 0 as SDL cleared it.
  const bool locked = SDL_MUSTLOCK(surface);
  if (locked) SDL_LockSurface(surface);
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  int column = 0;
  int line = 0;
  for (int i = 0; i < length && bytes[i] != 0;) {
    const uint8_t c = bytes[i];
    int step = 1;
    if (c == TAB) {
      column = nextTabStop(column);
    } else if (c == LF) {
      ++line;
      column = 0;
    } else if (c != CR) {
      const TextChar ch = readChar(text + i, static_cast<size_t>(length - i));
      step = ch.bytes;
      const uint8_t* rows = glyphRows(ch.glyph);
      for (int r = 0; r < 8; ++r) {
        const uint8_t row = rows[r];
        uint8_t* out = pixels + (8 * line + r) * surface->pitch + 8 * column;
        // Bit 7 is the leftmost pixel: a row of 0xC0 inks out[0] and out[1].
        for (int b = 7; b >= 0; --b) {
          if (row & (1u << b)) out[7 - b] = 1;
        }
      }
      ++column;
    }
    i += step;
  }
  if (locked) SDL_UnlockSurface(surface);
  return surface;
}

namespace {

// Stores an already mapped pixel value in the surface's own pixel size. `at` must be the first
// byte of a pixel inside a locked surface.
void putPixel(uint8_t* at, int bytesPerPixel, Uint32 pixel) {
  switch (bytesPerPixel) {
    case 1: *at = static_cast<uint8_t>(pixel); break;
    case 2: *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(pixel); break;
    case 3:
      // Three bytes have no integer type, so they are written singly in the machine's order:
      // 0x123456 is stored as 56 34 12 on little endian.
      if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
        at[0] = static_cast<uint8_t>(pixel);
        at[1] = static_cast<uint8_t>(pixel >> 8);
        at[2] = static_cast<uint8_t>(pixel >> 16);
      } else {
        at[0] = static_cast<uint8_t>(pixel >> 16);
        at[1] = static_cast<uint8_t>(pixel >> 8);
        at[2] = static_cast<uint8_t>(pixel);
      }
      break;
    default: *reinterpret_cast<uint32_t*>(at) = pixel; break;
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one glyph loop, kept inline
void drawText(SDL_Surface* target, const char* text, int x, int y, SDL_Color colour) {
  // Null pixels are accepted when the surface needs locking, because the address may exist only
  // while it is locked.
  if (!target || !text || (!target->pixels && !SDL_MUSTLOCK(target))) return;
  // Placed as a blit of the rendered text would be: the position goes
  // through SDL_Rect's 16-bit fields, and the target's clip rectangle holds.
  x = static_cast<Sint16>(x);
  y = static_cast<Sint16>(y);
  // right and bottom are exclusive, so the tests below use >= against them.
  const SDL_Rect& clip = target->clip_rect;
  const int left = clip.x, top = clip.y, right = clip.x + clip.w, bottom = clip.y + clip.h;
  const Uint32 pixel = SDL_MapRGB(target->format, colour.r, colour.g, colour.b);
  const int bytesPerPixel = target->format->BytesPerPixel;

  const bool locked = SDL_MUSTLOCK(target);
  if (locked && SDL_LockSurface(target) < 0) return;
  // Read after the lock, which may be what sets the address.
  auto* pixels = static_cast<uint8_t*>(target->pixels);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // Read up to the end of the text: a character is never read past its NUL.
  size_t unread = std::strlen(text);
  int column = 0;
  int line = 0;
  while (*bytes != 0) {
    const uint8_t c = *bytes;
    // These bytes draw nothing. A carriage return is dropped without going back to column 0; only
    // a line feed does that.
    if (c == TAB || c == LF || c == CR) {
      ++bytes;
      --unread;
      if (c == TAB) column = nextTabStop(column);
      if (c == LF) {
        ++line;
        column = 0;
      }
      continue;
    }
    const TextChar ch = readChar(reinterpret_cast<const char*>(bytes), unread);
    bytes += ch.bytes;
    unread -= static_cast<size_t>(ch.bytes);
    const uint8_t* rows = glyphRows(ch.glyph);
    const int gx = x + 8 * column;
    const int gy = y + 8 * line;
    // The column advances before the clip test, so a glyph that is skipped still takes up its
    // place.
    ++column;
    // Skips cells wholly outside the clip. A cell partly inside goes on to the tests per row and
    // pixel: with right at 320 and gx at 316, pixels 316 to 319 are drawn and the other four
    // dropped.
    if (gx >= right || gx + 8 <= left || gy >= bottom || gy + 8 <= top) continue;
    for (int r = 0; r < 8; ++r) {
      const int py = gy + r;
      const uint8_t row = rows[r];
      if (row == 0 || py < top || py >= bottom) continue;
      uint8_t* out = pixels + py * target->pitch;
      for (int b = 7; b >= 0; --b) {
        const int px = gx + 7 - b;
        if ((row & (1u << b)) && px >= left && px < right)
          putPixel(out + px * bytesPerPixel, bytesPerPixel, pixel);
      }
    }
  }
  if (locked) SDL_UnlockSurface(target);
}

Screen::Screen(int32_t width, int32_t height, int32_t bitsPerPixel)
    : width(width), height(height), bitsPerPixel(bitsPerPixel) {}

Screen::~Screen() {
  // With a separate display, videoSurface was created by init and must be freed here, before
  // SDL_Quit. Otherwise it is the mode's own surface, which SDL releases itself.
  if (display) SDL_FreeSurface(videoSurface);
  if (initCount != 0) SDL_Quit();
}

bool Screen::init(bool fullScreen) {
  if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return false;
  if (fullScreen) {
    // The display's size is known only before the first video mode is set.
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    fit = fitOnDisplay(width, height, info ? info->current_w : 0, info ? info->current_h : 0);
    if (fit.tooSmall()) return false;  // the caller says why
    SDL_Surface* mode = SDL_SetVideoMode(fit.width, fit.height, bitsPerPixel, SDL_FULLSCREEN);
    // A failed mode takes the else branch, leaving videoSurface null for the check below.
    if (mode && !fit.direct()) {
      const SDL_PixelFormat* f = mode->format;
      // Takes the display's depth and masks, so pixel values mean the same on both surfaces.
      videoSurface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, f->BitsPerPixel, f->Rmask,
                                          f->Gmask, f->Bmask, f->Amask);
      if (!videoSurface) return false;
      display = mode;
      SDL_FillRect(display, nullptr, SDL_MapRGB(display->format, 0, 0, 0));
    } else {
      videoSurface = mode;
    }
  } else {
    videoSurface = SDL_SetVideoMode(width, height, bitsPerPixel, 0);
  }
  // SDL stays initialised on failure so that the caller can still read
  // SDL_GetError; the program ends right after.
  if (!videoSurface) return false;
  shown.reset(videoSurface);
  // Stays null when there is no joystick; start-up succeeds all the same.
  joystick = SDL_JoystickOpen(0);
  // The destructor calls SDL_Quit only once this is nonzero.
  initCount += 1;
  return true;
}

void Screen::showCursor(bool on) { SDL_ShowCursor(on ? 1 : 0); }

// Narrows to SDL's 16-bit fields. Width and height are unsigned, so they must not be negative: -1
// would become 65535.
SDL_Rect Screen::makeRect(int x, int y, int w, int h) {
  SDL_Rect rect;
  rect.x = static_cast<Sint16>(x);
  rect.y = static_cast<Sint16>(y);
  rect.w = static_cast<Uint16>(w);
  rect.h = static_cast<Uint16>(h);
  return rect;
}

void Screen::blit(SDL_Surface* source, SDL_Rect rect) { blitOn(source, rect, videoSurface); }

// A blit uses only the position of `rect`; the extent comes from the source, so source->h rows are
// marked.
void Screen::blitOn(SDL_Surface* source, SDL_Rect rect, SDL_Surface* target) {
  if (!source || !target) return;
  SDL_Rect copy = rect;  // SDL writes the clipped rectangle back
  SDL_BlitSurface(source, nullptr, target, &copy);
  if (target == videoSurface) shown.touch(rect.y, source->h);
}

void Screen::blitWholeOn(SDL_Surface* source, SDL_Surface* target) {
  blitOn(source, makeRect(0, 0, 0, 0), target);
}

void Screen::fillRect(int x, int y, int w, int h, int r, int g, int b) {
  fillRectOn(x, y, w, h, r, g, b, videoSurface);
}

// The colour is mapped for the video surface's format whatever the target, so a target needs that
// same format to show it. Components keep their low 8 bits.
void Screen::fillRectOn(int x, int y, int w, int h, int r, int g, int b, SDL_Surface* target) {
  if (!target || !videoSurface) return;
  SDL_Rect rect = makeRect(x, y, w, h);
  const SDL_Rect asked = rect;  // SDL may write the clipped one back
  SDL_FillRect(target, &rect, SDL_MapRGB(videoSurface->format, r & 255, g & 255, b & 255));
  if (target == videoSurface) shown.touch(asked.y, asked.h);
}

// Any `filled` value other than 1 draws an outline inside the rectangle. The sides leave the
// corners to the top and bottom edges, so a 10 by 10 box has sides 8 high.
void Screen::drawBoxOn(SDL_Rect rect, int r, int g, int b, uint8_t filled, SDL_Surface* target) {
  const int x = rect.x;
  const int y = rect.y;
  const int w = rect.w;
  const int h = rect.h;
  if (filled == 1) {
    fillRectOn(x, y, w, h, r, g, b, target);
    return;
  }
  if (w < 2 || h < 2) return;
  fillRectOn(x, y, w, 1, r, g, b, target);
  fillRectOn(x, y + h - 1, w, 1, r, g, b, target);
  fillRectOn(x, y + 1, 1, h - 2, r, g, b, target);
  fillRectOn(x + w - 1, y + 1, 1, h - 2, r, g, b, target);
}

// The border lies one pixel outside the rectangle and leaves the corners unpainted: for x 10, w 20
// its sides are at x 9 and x 30.
void Screen::drawFramedBoxOn(SDL_Rect rect, int fillR, int fillG, int fillB, int borderR,
                             int borderG, int borderB, SDL_Surface* target) {
  const int x = rect.x;
  const int y = rect.y;
  const int w = rect.w;
  const int h = rect.h;
  fillRectOn(x, y, w, h, fillR, fillG, fillB, target);
  fillRectOn(x, y - 1, w, 1, borderR, borderG, borderB, target);
  fillRectOn(x, y + h, w, 1, borderR, borderG, borderB, target);
  fillRectOn(x - 1, y, 1, h, borderR, borderG, borderB, target);
  fillRectOn(x + w, y, 1, h, borderR, borderG, borderB, target);
}

void Screen::textOn(const char* text, int x, int y, SDL_Surface* target, SDL_Color colour) {
  drawText(target, text, x, y, colour);
  if (target == videoSurface && text) {
    // Eight rows a line; the position goes through 16 bits as drawText's.
    int lines = 1;
    // Counts line feeds as drawText does, so "a\nb" marks 16 rows.
    for (const char* c = text; *c != 0; ++c) lines += *c == '\n';
    shown.touch(static_cast<Sint16>(y), 8 * lines);
  }
}

void Screen::text(const char* text, int x, int y, SDL_Color colour) {
  textOn(text, x, y, videoSurface, colour);
}

// Saves the picture before any enlargement onto a separate display.
bool Screen::saveScreenshot(const char* path) const {
  if (!videoSurface || !path) return false;
  return SDL_SaveBMP(videoSurface, path) == 0;
}

}  // namespace quorvel
