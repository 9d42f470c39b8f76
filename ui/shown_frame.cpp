/*
 * Finds which parts of a frame differ from a kept copy of the last one and returns them as
 * rectangles. reset sizes the copy, touch flags rows, and changes compares the flagged rows,
 * updates the copy and hands the flags on to the next pass. Without a successful reset, changes
 * returns 0.
 */
#include "ui/shown_frame.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

bool ShownFrame::reset(const SDL_Surface* video) {
  // The row flags are fixed arrays, hence the height limit.
  if (!video || !video->format || video->w <= 0 || video->h <= 0 || video->h > MAX_ROWS)
    return false;
  width_ = video->w;
  height_ = video->h;
  bytesPerPixel_ = video->format->BytesPerPixel;
  shown_ = std::make_unique<uint8_t[]>(static_cast<size_t>(width_) * bytesPerPixel_ * height_);
  whole_ = true;
  touchedNow_.fill(false);
  touchedBefore_.fill(false);
  return true;
}

void ShownFrame::touch(int y, int h) {
  const int top = std::max(y, 0);
  // Row -3 with height 10 marks rows 0 to 6; a negative height marks none.
  const int bottom = std::min(y + std::max(h, 0), height_);
  for (int row = top; row < bottom; ++row) touchedNow_[static_cast<size_t>(row)] = true;
}

void ShownFrame::touchAll() { touch(0, height_); }

void ShownFrame::forget() { whole_ = true; }

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one scan of the frame a pass
int ShownFrame::changes(SDL_Surface* video, SDL_Rect* rects) {
  if (!shown_ || !video || video->w != width_ || video->h != height_ ||
      video->format->BytesPerPixel != bytesPerPixel_) {
    return 0;
  }
  const bool locked = SDL_MUSTLOCK(video);
  if (locked && SDL_LockSurface(video) < 0) return 0;
  const size_t rowBytes = static_cast<size_t>(width_) * bytesPerPixel_;
  const auto* pixels = static_cast<const uint8_t*>(video->pixels);

  int count = 0;
  bool open = false;  // a rectangle of differing rows is being built
  int top = 0, left = 0, right = 0;
  // `bottom` is exclusive. The bytes counted cover the whole rectangle, equal pixels included.
  auto close = [&](int bottom) {
    SDL_Rect& r = rects[count++];
    r.x = static_cast<Sint16>(left);
    r.y = static_cast<Sint16>(top);
    r.w = static_cast<Uint16>(right - left);
    r.h = static_cast<Uint16>(bottom - top);
    bytesShown += static_cast<uint64_t>(r.w) * r.h * bytesPerPixel_;
    open = false;
  };

  for (int y = 0; y < height_; ++y) {
    const auto row = static_cast<size_t>(y);
    const bool candidate = whole_ || compareEveryRow || touchedNow_[row] || touchedBefore_[row];
    int first = 0, last = 0;  // differing bytes [first, last)
    if (candidate) {
      ++rowsCompared;
      const uint8_t* now = pixels + static_cast<size_t>(y) * video->pitch;
      uint8_t* shown = shown_.get() + row * rowBytes;
      if (whole_) {
        last = static_cast<int>(rowBytes);
      } else if (std::memcmp(now, shown, rowBytes) != 0) {
        while (now[first] == shown[first]) ++first;
        // memcmp found a difference, so both scans stop there without a bounds check.
        last = static_cast<int>(rowBytes);
        while (now[last - 1] == shown[last - 1]) --last;
      }
      if (last > first) {
        std::memcpy(shown + first, now + first, static_cast<size_t>(last - first));
        const int l = first / bytesPerPixel_;
        // Rounds up to whole pixels: at 4 bytes each, differing bytes 5 to 9 give l 1 and r 3,
        // pixels 1 and 2.
        const int r = (last + bytesPerPixel_ - 1) / bytesPerPixel_;
        if (open) {
          left = std::min(left, l);
          right = std::max(right, r);
        } else {
          open = true;
          top = y;
          left = l;
          right = r;
        }
        continue;
      }
    }
    // An unchanged row ends the rectangle, so 240 rows give at most 120.
    if (open) close(y);
  }
  if (open) close(height_);

  if (locked) SDL_UnlockSurface(video);
  whole_ = false;
  // Rows touched now are compared again next pass, even if nothing draws there.
  touchedBefore_ = touchedNow_;
  touchedNow_.fill(false);
  return count;
}

}  // namespace quorvel
