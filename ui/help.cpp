#include "ui/help.h"

namespace quorvel {

const char* const HELP_LINES[] = {
    "Keys (any key or click closes this)",
    "Arrows  move the pointer / list entry",
    "b       click at the pointer; confirm",
    "        the open line",
    "Space   play / stop",
    "l  r    previous / next pattern (or",
    "        LPB, or scroll: see y)",
    "y       what l and r change; 4th: menu",
    "a       copy a pattern (again: copy)",
    "x  Esc  back, cancel; x on grid: paste",
    "+  -    tempo, or the selected level,",
    "        offset percent or menu row",
    "Ctrl+Z  undo (Ctrl+Y: redo)",
    "Return  quit (press twice)",
    "F1  ?   this help",
    "Mouse   click; hold and drag across",
    "        cells to paint; wheel scrolls",
    "Filename keyboard: type a-z 0-9 - _ .",
    "  and space, Backspace deletes,",
    "  Return saves, Esc goes back",
    "Menu screen: click a row, then + -",
    "  change it; y or Esc: back to grid",
};
const int HELP_LINE_COUNT = sizeof(HELP_LINES) / sizeof(HELP_LINES[0]);

void drawHelp(Screen& screen) {
  SDL_Surface* video = screen.getVideoSurface();
  const Rect box = drawnRect(ControlId::HelpBox);
  screen.drawFramedBoxOn(Screen::makeRect(box.x, box.y, box.w, box.h), 16, 16, 16, 0, 255, 0,
                         video);
  for (int i = 0; i < HELP_LINE_COUNT; ++i) screen.text(HELP_LINES[i], helpLineX(), helpLineY(i));
}

}  // namespace quorvel
