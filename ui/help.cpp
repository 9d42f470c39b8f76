/*
 * Keeps the help text as one flat table and works out its pages from the null entries in it, so no
 * page offsets are stored anywhere. The page functions scan the table anew on each call, and
 * drawHelp uses them to pick the lines of a page and to number it. Pages count from 0 in the code
 * and from 1 on the screen.
 */
#include "ui/help.h"

#include <cstdio>

namespace quorvel {

// The first page has 22 lines, so its break is entry 22 and page 1 starts at entry 23. A break at
// the very end would add an empty page.
const char* const HELP_LINES[] = {
    "Keys (PgDn: more, others close)",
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
    HELP_PAGE_BREAK,
    "More (PgDn: more, PgUp: back)",
    "Ctrl+Shift+Z  redo, as Ctrl+Y",
    "Unsaved song: quit, load, new song",
    "  and closing the window ask first;",
    "  b or Return go on, x or Esc keep it",
    "PgUp PgDn  previous / next pattern",
    "Ctrl+PgDn  add a pattern at the end",
    "Ctrl+PgUp  song one pattern shorter",
    "[  ]    lines per beat down / up",
    "+  -    held on: steps of 4, then 16;",
    "        with Shift: steps of 10",
    "Double click V, L, R or BPM: type a",
    "  number; Return sets it, Esc drops it",
    "Shift+click a mute box, or s on a row:",
    "  solo it (again: unsolo; not saved)",
    HELP_PAGE_BREAK,
    "Live, samples (PgUp: back)",
    "1-9     pads: play the channel in that",
    "        row (keypad too)",
    "Ctrl+R  record: pad hits write notes",
    "        while playing (REC shows)",
    "Ctrl+M  metronome on / off (MET)",
    "MIDI    port quorvel: notes 36-44",
    "        are pads 1-9",
    "Sample list (New):",
    " Up Down PgUp PgDn Home End  move",
    " a letter or digit  jump to a name",
    " wheel  scroll    click  select",
    " 2nd click, b, Return  add / enter",
    " Backspace, x  up a folder",
    " Esc  close    Space  hear it again",
    " click a channel's name  hear it",
};
// Counts the breaks as well as the lines, since it bounds the scans of the table below.
const int HELP_LINE_COUNT = sizeof(HELP_LINES) / sizeof(HELP_LINES[0]);

int helpPageCount() {
  int pages = 1;
  for (int i = 0; i < HELP_LINE_COUNT; ++i)
    if (HELP_LINES[i] == HELP_PAGE_BREAK) ++pages;
  return pages;
}

// Steps past `page` breaks and stops on the entry after the last of them: page 1 gives 23, page 2
// gives 39. A negative page gives 0, and one past the end gives HELP_LINE_COUNT, for which
// helpPageLength returns 0.
int helpPageStart(int page) {
  int i = 0;
  for (; i < HELP_LINE_COUNT && page > 0; ++i)
    if (HELP_LINES[i] == HELP_PAGE_BREAK) --page;
  return i;
}

int helpPageLength(int page) {
  const int start = helpPageStart(page);
  int end = start;
  while (end < HELP_LINE_COUNT && HELP_LINES[end] != HELP_PAGE_BREAK) ++end;
  return end - start;
}

void drawHelp(Screen& screen, int page) {
  SDL_Surface* video = screen.getVideoSurface();
  const Rect box = drawnRect(ControlId::HelpBox);
  screen.drawFramedBoxOn(Screen::makeRect(box.x, box.y, box.w, box.h), 16, 16, 16, 0, 255, 0,
                         video);
  const int start = helpPageStart(page);
  for (int i = 0; i < helpPageLength(page); ++i)
    screen.text(HELP_LINES[start + i], helpLineX(), helpLineY(i));
  const int pages = helpPageCount();
  if (pages > 1) {
    // Room for two ints of up to 11 characters, the slash and the ending zero.
    char number[24];
    std::snprintf(number, sizeof number, "%d/%d", page + 1, pages);
    screen.text(number, helpPageNumberX(), helpLineY(0));
  }
}

}  // namespace quorvel
