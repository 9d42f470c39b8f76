// The lines that take the place of the status line at the foot of the grid
// (the browsers, the delete selector, the copy and paste choosers, the new
// song question) and the questions that START answers: whether each is
// open, what B, X, up and down do to it and what it draws.
#include "app/open_lines.h"

#include <string>
#include <vector>

#include "app/app.h"
#include "app/browser_panel.h"
#include "app/dialogs.h"
#include "app/editing.h"
#include "app/status.h"
#include "app/unsaved_question.h"

namespace quorvel {

namespace {

// The scrolling line is cut only to the buffer: its hidden part scrolls in.
constexpr int BUFFER_CHARS = 254;

// Index into a list, or -1 when the cursor names no entry.
int32_t entryAt(const std::vector<std::string>& entries, int32_t cursor) {
  // An empty list gives -1 for every cursor, so one test of the result is enough before indexing.
  if (cursor < 0 || cursor >= static_cast<int32_t>(entries.size())) return -1;
  return cursor;
}

// Whether a cursor may step by delta (-1 or 1) in a list of `count`.
bool canStep(int32_t cursor, int32_t delta, size_t count) {
  // The count becomes signed before 1 is taken off: an empty list then gives a limit of -1 and
  // refuses the step down, where size_t would wrap to a huge number. With 5 entries the cursor may
  // step down from 3 to 4, but not from 4.
  return delta < 0 ? cursor > 0 : cursor < static_cast<int32_t>(count) - 1;
}

// Steps a browser's cursor by the held d-pad: true when it moved.
bool stepSampleCursor(App& app, int32_t delta) {
  SampleBrowser& browser = app.browsers.samples;
  // False means a closed browser as well as a cursor at the end of its list; moveListCursor then
  // tries the song browser.
  if (!app.lines.sampleBrowser || !canStep(browser.cursor, delta, browser.entries.size()))
    return false;
  browser.cursor += delta;
  // drawSampleBrowser leaves the name undrawn while a status lies over the browser, so the status
  // goes for the new entry to show.
  hideStatus(app);
  resetMarquee(app);
  return true;
}

bool stepSongCursor(Browsers& browsers, OpenLines& lines, PassTimes& times, Repeats& repeat,
                    int32_t delta) {
  if (!lines.songBrowser || !canStep(browsers.songCursor, delta, browsers.songEntries.size()))
    return false;
  browsers.songCursor += delta;
  repeat.listMove = times.now;
  return true;
}

void drawChoice(App& app, ChannelChoice choice, const char* all, const char* one) {
  hideStatus(app);
  if (choice.isAll()) {
    drawBottomLine(app, all);
    return;
  }
  char buffer[255];
  // `one` must hold a single %s. The temporary from to_string lives until the whole drawBottomLine
  // statement ends, so its characters are still valid while formatLine reads them.
  drawBottomLine(app, formatLine(buffer, charsToEdge(BOTTOM_LINE_X), one,
                                 std::to_string(choice.channelIndex()).c_str()));
}

}  // namespace

bool sampleBrowserOpen(const App& app) { return app.lines.sampleBrowser; }
bool songBrowserOpen(const App& app) { return app.lines.songBrowser; }
bool deleteSelectorOpen(const App& app) { return app.lines.deleteSelector; }
bool newSongQuestionOpen(const App& app) { return app.lines.newSongQuestion; }
bool copyLineOpen(const App& app) { return app.lines.copy.open(); }
bool pasteLineOpen(const App& app) { return app.lines.paste.open(); }
// Confirmed does not count here: the question has been answered by then.
bool overwriteAsked(const App& app) { return app.lines.overwrite == OpenLines::Overwrite::Asked; }
bool quitAsked(const App& app) { return app.screens.quitPending; }

// The new song, overwrite, quit and unsaved questions are not part of this test, so they do not
// shut out the pointer through it.
bool pointerLinesOpen(const App& app) {
  return app.lines.sampleBrowser || app.lines.deleteSelector || app.lines.songBrowser ||
         app.lines.copy.open() || app.lines.paste.open();
}

bool songBrowserB(App& app) {
  const int32_t i = entryAt(app.browsers.songEntries, app.browsers.songCursor);
  // The browser closes even when the cursor names no entry; B then does nothing more.
  app.lines.songBrowser = false;
  if (i >= 0) {
    const std::string& entry = app.browsers.songEntries[static_cast<size_t>(i)];
    // When the question opens, the load is put off: unsavedB later performs it from the name kept
    // in unsavedLoad.
    if (!askBeforeLoad(app, entry)) loadSong(app, entry);
  }
  return true;
}

bool deleteSelectorB(App& app) {
  deleteChannel(app);
  return true;
}

bool newSongQuestionB(App& app) {
  newSong(app);
  return true;
}

bool copyLineB(App& app) {
  copyChannels(app);
  return true;
}

bool copyLineX(App& app) {
  app.screens.quitPending = false;
  return true;
}

bool pasteLineB(App& app) {
  pasteChannels(app);
  return true;
}

bool pasteLineX(App& app) {
  app.lines.paste = ChannelChoice::closed();
  app.screens.quitPending = false;
  return true;
}

bool overwriteX(App& app) {
  // Back to None, not Confirmed, so refusing never counts as leave to overwrite.
  app.lines.overwrite = OpenLines::Overwrite::None;
  return true;
}

bool quitX(App& app) {
  app.screens.quitPending = false;
  closeAll(app);
  return true;
}

void drawSampleBrowser(App& app) {
  const auto& entries = app.browsers.samples.entries;
  const int32_t i = entryAt(entries, app.browsers.samples.cursor);
  if (i < 0) {
    // A cursor outside the list closes this browser, unlike drawSongBrowser, which moves its
    // cursor back onto an entry.
    app.lines.sampleBrowser = false;
    return;
  }
  drawBrowserPanel(app);
  // The panel is already drawn at this point, so a message over the browser replaces the bottom
  // line alone.
  if (app.status.shown && app.status.overBrowser) return;
  // This must come before the draw below, which reads marquee.x.
  scrollLongName(app, entries[i]);
  hideStatus(app);
  char buffer[255];
  drawBottomLine(app, formatLine(buffer, BUFFER_CHARS, "sample to load: %s", entries[i].c_str()),
                 app.marquee.x);
}

void drawDeleteSelector(App& app) {
  hideStatus(app);
  char buffer[255];
  const int32_t d = app.lines.deleteCursor;
  // The channel test also guards the indexing further down; a cursor without a channel still gets
  // the plain numbered text.
  if (!DESKTOP_BUILD || !app.song.hasChannel(d)) {
    drawBottomLine(app,
                   formatLine(buffer, charsToEdge(BOTTOM_LINE_X), "channel to delete: C%i", d));
    return;
  }
  // The desktop names the sample, and marks the row, so that the right
  // channel goes.
  const Channel& channel = app.song.channels[static_cast<size_t>(d)];
  // The pointer leads into the bank's own string, so it must be used before the bank changes. A
  // channel without a valid sample shows an empty name.
  const char* name = app.song.sampleBank.validIndex(channel.sampleIndex)
                         ? app.song.sampleBank[channel.sampleIndex].name.c_str()
                         : "";
  drawBottomLine(
      app, formatLine(buffer, charsToEdge(BOTTOM_LINE_X), "channel to delete: C%i %s", d, name));
  // The selected channel may be scrolled out of view: with first visible channel 4, channel 6 is
  // marked on row 2, while channel 3 gives -1 and gets no mark.
  const int32_t row = d - app.screens.firstVisibleChannel;
  if (row >= 0 && row < GRID_ROWS) {
    const Rect cells = drawnRect(ControlId::StepCells, 0, row);
    app.screen->fillRectOn(0, cells.y, 3, cells.h, 255, 0, 0, app.screen->getVideoSurface());
  }
}

void drawSongBrowser(App& app) {
  const auto& entries = app.browsers.songEntries;
  // Tested before the cursor is corrected, as an empty list has no last entry to fall back on.
  if (entries.empty()) {
    app.lines.songBrowser = false;
    return;
  }
  int32_t i = entryAt(entries, app.browsers.songCursor);
  if (i < 0) {
    // Songs removed since the cursor moved: the line stays, on an entry.
    i = app.browsers.songCursor < 0 ? 0 : static_cast<int32_t>(entries.size()) - 1;
    // Written back so that B and the next step start from the entry shown: with 3 entries left, a
    // cursor of 5 becomes 2.
    app.browsers.songCursor = i;
  }
  hideStatus(app);
  char buffer[255];
  drawBottomLine(
      app, formatLine(buffer, charsToEdge(BOTTOM_LINE_X), "file to load: %s", entries[i].c_str()));
}

void drawNewSongQuestion(App& app) {
  hideStatus(app);
  // The warning about unsaved changes is part of this question, so B needs no second one.
  drawBottomLine(app, DESKTOP_BUILD && unsavedChanges(app) ? "Song not saved! Make a new song?"
                                                           : "make a new song?");
}

void drawCopyLine(App& app) {
  drawChoice(app, app.lines.copy, "Channel to copy: All.", "Channel to copy: C%s");
}

void drawPasteLine(App& app) {
  drawChoice(app, app.lines.paste, "Paste on: All channels.", "Paste on: C%s");
}

void linesUp(OpenLines& lines) {
  if (lines.deleteSelector && lines.deleteCursor > 0) {
    --lines.deleteCursor;
  } else if (lines.copy.open()) {
    lines.copy = lines.copy.previous();
  } else if (lines.paste.open()) {
    lines.paste = lines.paste.previous();
  }
}

void linesDown(OpenLines& lines, Song& song) {
  const int32_t count = song.channelCount();
  if (lines.deleteSelector && lines.deleteCursor < count - 1) {
    ++lines.deleteCursor;
  } else if (lines.copy.open() && lines.copy.channelIndex() < count - 1) {
    lines.copy = lines.copy.next();
  } else if (lines.paste.open() && lines.paste.channelIndex() < count - 1) {
    lines.paste = lines.paste.next();
  }
}

void moveListCursor(App& app) {
  const int32_t delta = app.seams.buttonHeld(BTN_UP) ? -1 : app.seams.buttonHeld(BTN_DOWN) ? 1 : 0;
  if (delta != 0 && !stepSampleCursor(app, delta))
    stepSongCursor(app.browsers, app.lines, app.pass, app.repeat, delta);
}

}  // namespace quorvel
