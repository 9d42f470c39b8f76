// The small parts of the interface's state the App holds beside the units'
// own: the status message, the pass's times and pacing, the redraw mark, the
// pointer, the held-button repeats, the last click and the scrolling line.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "ui/shown_frame.h"
#include "ui/view.h"

namespace quorvel {

struct StatusMessage {
  std::string text;
  uint32_t setAt = 0;
  bool shown = false;
  // Shown in place of the sample browser's line instead of being hidden by it
  // (the browser's own complaints).
  bool overBrowser = false;
  // Shown once this one ends (what a load found missing, after "Song
  // loaded!").
  std::string next;
};

// Elapsed times of one pass, read once at its start.
struct PassTimes {
  uint32_t now = 0;
  uint32_t sinceListMove = 0;
  uint32_t sinceTick = 0;
  uint32_t sinceVolumeKey = 0;
  uint32_t sinceArm = 0;
};

// What the loop's pacing learns from the passes.
struct Pacing {
  // The last pass showed something new, composed, handled an event or came
  // after a wait for a timed change: the next pass follows at the pass
  // period, since some of what a pass changes shows only in the pass after
  // it (the information line is drawn before the input, a composition is
  // copied on the next pass, an expired status line is taken away on the
  // next pass).
  bool changed = true;
  // The wait before the coming pass ends at a timed change.
  bool waited = false;
  uint32_t compositions = 0;  // so far
  // The rectangles the last pass handed to the display.
  std::array<SDL_Rect, ShownFrame::MAX_ROWS> rects{};
  int rectCount = 0;
};

// What the commands of a pass changed that the back buffer shows: the pass
// composes once, at its end, for the screen mode last asked for.
struct RedrawMark {
  bool due = false;
  ScreenMode mode = ScreenMode::Grid;
};

// Where the pointer is: moved by the d-pad or the mouse.
struct PointerState {
  int32_t x = 160;
  int32_t y = 120;
  // Where SDL's mouse is as far as the program knows: last warped to, or
  // last reported by a motion event. -1 before the first warp.
  int32_t mouseX = -1;
  int32_t mouseY = -1;
};

// Times the held-button repeats are measured from.
struct Repeats {
  uint32_t listMove = 0;
  uint32_t volumeKey = 0;
  // Desktop: when the volume key now held was pressed; its steps grow the
  // longer it is held.
  uint32_t volumeHeldSince = 0;
};

// Desktop: the last left press, to tell a double click.
struct LastClick {
  bool valid = false;
  uint32_t at = 0;
  int32_t x = 0, y = 0;
};

// The scrolling of a sample name too long for the line.
struct Marquee {
  bool scrolling = false;  // in the last pass
  int32_t x = 2;
  int32_t step = -8;
  uint32_t dwell = 0;
  uint32_t lastCursorMove = 0;
  uint32_t lastMove = 0;
};

}  // namespace quorvel
