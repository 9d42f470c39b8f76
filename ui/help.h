// The desktop help screen: every key of the desktop build and what it does
// on each screen, drawn over whatever is shown.
#pragma once

#include "ui/layout.h"
#include "ui/screen.h"

namespace quorvel {

// Its lines, top to bottom; each fits the box (at most HELP_LINE_CHARS).
extern const char* const HELP_LINES[];
extern const int HELP_LINE_COUNT;
constexpr int HELP_LINE_CHARS = 38;

// Position of line i inside the help box.
constexpr int helpLineX() { return drawnRect(ControlId::HelpBox).x + 4; }
constexpr int helpLineY(int i) { return drawnRect(ControlId::HelpBox).y + 6 + 10 * i; }

// Draws the help box on the video surface.
void drawHelp(Screen& screen);

}  // namespace quorvel
