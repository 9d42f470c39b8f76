// The desktop help screen: every key of the desktop build and what it does
// on each screen, drawn over whatever is shown, a page at a time.
#pragma once

#include "ui/layout.h"
#include "ui/screen.h"

namespace quorvel {

// Its lines, page after page, top to bottom; HELP_PAGE_BREAK ends a page and
// the line after it is the next page's title. A new page is a break and its
// lines appended to the table. Each line fits the box (at most
// HELP_LINE_CHARS, a title HELP_TITLE_CHARS, since the page number stands
// at its right end) and a page holds at most HELP_PAGE_LINES.
extern const char* const HELP_LINES[];
extern const int HELP_LINE_COUNT;
inline constexpr const char* HELP_PAGE_BREAK = nullptr;
constexpr int HELP_LINE_CHARS = 38;
constexpr int HELP_TITLE_CHARS = 34;
constexpr int HELP_PAGE_LINES = 23;

// Position of line i of a page inside the help box.
constexpr int helpLineX() { return drawnRect(ControlId::HelpBox).x + 4; }
constexpr int helpLineY(int i) { return drawnRect(ControlId::HelpBox).y + 6 + 10 * i; }
// Where the page number ("1/2") of the title line starts.
constexpr int helpPageNumberX() { return helpLineX() + 8 * (HELP_LINE_CHARS - 3); }

// The pages: how many, and where page p starts in HELP_LINES and how many
// lines it has (its title included).
int helpPageCount();
int helpPageStart(int page);
int helpPageLength(int page);

// Draws page `page` of the help box on the video surface.
void drawHelp(Screen& screen, int page = 0);

}  // namespace quorvel
