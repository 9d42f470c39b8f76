// What the display shows, kept beside the video surface, so that a pass
// sends the display only the parts of its frame that differ.
//
// Every pass still draws its whole frame on the video surface. The drawing
// calls on that surface mark the rows they touched; rows touched in this pass
// or the one before (whose overlays the new copy of the back buffer covered),
// and every row after the back buffer was recomposed, are compared with the
// copy of what was last shown. Rows found equal cost one comparison and send
// nothing; a pass in which nothing differs updates nothing.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>

namespace quorvel {

class ShownFrame {
 public:
  // Largest height a frame may have (the screen is 240 rows).
  static constexpr int MAX_ROWS = 480;

  // Starts tracking `video`: nothing of it is known to be shown, so the next
  // changes() gives the whole surface. False when `video` is unusable.
  bool reset(const SDL_Surface* video);

  // Rows y to y + h - 1 were drawn on (clipped to the frame).
  void touch(int y, int h);
  // Every row may have changed (the back buffer was recomposed).
  void touchAll();
  // The display lost what it showed (a window uncovered): the next changes()
  // gives the whole surface.
  void forget();

  // Compares the candidate rows of `video` with what is shown, takes the
  // differing parts as shown and writes them as rectangles (rows that differ
  // next to each other make one rectangle as wide as their widest change).
  // Returns how many, at most MAX_ROWS.
  int changes(SDL_Surface* video, SDL_Rect* rects);

  // Compare every row on every pass instead of the touched ones (to measure
  // what tracking saves; the result is the same).
  bool compareEveryRow = false;

  // Bytes of pixels handed to the display so far, and rows compared.
  uint64_t bytesShown = 0;
  uint64_t rowsCompared = 0;

 private:
  int width_ = 0;
  int height_ = 0;
  int bytesPerPixel_ = 0;
  bool whole_ = true;  // nothing known: everything differs
  std::unique_ptr<uint8_t[]> shown_;
  // Rows touched since the last changes(), and in the pass before it.
  std::array<bool, MAX_ROWS> touchedNow_{};
  std::array<bool, MAX_ROWS> touchedBefore_{};
};

}  // namespace quorvel
