// The desktop help screen: every key of the desktop build and what it does
// on each screen, drawn over whatever is shown.
#pragma once

#include "ui/screen.h"

namespace quorvel {

// Its lines, top to bottom; each fits the box (at most HELP_LINE_CHARS).
extern const char* const HELP_LINES[];
extern const int HELP_LINE_COUNT;
constexpr int HELP_LINE_CHARS = 38;

// Position of the box and of line i.
constexpr int HELP_BOX_X = 4;
constexpr int HELP_BOX_Y = 4;
constexpr int HELP_BOX_W = 312;
constexpr int HELP_BOX_H = 232;
constexpr int helpLineX() { return HELP_BOX_X + 4; }
constexpr int helpLineY(int i) { return HELP_BOX_Y + 6 + 10 * i; }

// Draws the help box on the video surface.
void drawHelp(Screen& screen);

}  // namespace quorvel
