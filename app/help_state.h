// What the desktop help screen keeps: whether it is open and on which page.
// Its rules are in help_screen.h.
#pragma once

namespace quorvel {

// Desktop only: the help screen and the page it shows, and a left press
// that closed it, which must not paint while it is held.
struct HelpState {
  bool open = false;
  int page = 0;
  bool pressClosedIt = false;
};

}  // namespace quorvel
