// What the pattern grid keeps between passes: the painting of cells while
// the left button is held. Its rules are in grid_screen.h.
#pragma once

#include <cstdint>

#include "app/platform.h"

namespace quorvel {

// Painting cells while the left button is held.
struct Painting {
  bool armed = true;
  int32_t kind = 0;
  uint32_t lastArm = 0;
  // A mouse release re-arms at once, so that every click starts a new
  // stroke. The handheld keeps the 380 ms rule alone: a touch screen bounces.
  bool rearmOnRelease = DESKTOP_BUILD;
};

}  // namespace quorvel
