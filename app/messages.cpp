// The bottom line of the screen: the status message, the selector and
// browser lines that take its place, the questions and the scrolling of long
// sample names.
#include <algorithm>
#include <string>

#include "app/app.h"
#include "ui/help.h"

namespace quorvel {

namespace {

constexpr uint32_t STATUS_SHOWN_MS = 2000;
constexpr int32_t LINE_X = 2;
constexpr int32_t LINE_Y = 229;
constexpr size_t MARQUEE_THRESHOLD = 24;
constexpr int32_t MARQUEE_REST_MS = 1000;
constexpr uint32_t MARQUEE_MOVE_MS = 180;
// The scrolling line is cut only to the buffer: its hidden part scrolls in.
constexpr int BUFFER_CHARS = 254;

void drawLine(App& app, const char* text, int32_t x = LINE_X, int32_t y = LINE_Y) {
  app.screen->text(text, x, y);
}

void updateMarquee(App& app, const std::string& entry) {
  if (entry.size() <= MARQUEE_THRESHOLD) return;
  app.marquee.scrolling = true;
  uint32_t now = app.pass.now;
  if (app.marquee.dwell < MARQUEE_REST_MS) {
    // The cursor move may be stamped later than the pass began (resetMarquee
    // reads the clock afresh): that counts as no rest yet, not as ages.
    const int32_t rested = static_cast<int32_t>(now - app.marquee.lastCursorMove);
    app.marquee.dwell = rested < 0 ? 0 : static_cast<uint32_t>(rested);
    app.marquee.lastMove = now;
  } else if (now - app.marquee.lastMove >= MARQUEE_MOVE_MS) {
    app.marquee.x += app.marquee.step;
    if (app.marquee.x >= 2) {
      app.marquee.step = -app.marquee.step;
    } else if (static_cast<int64_t>(app.marquee.x) <= -7 * static_cast<int64_t>(entry.size())) {
      app.marquee.step = -app.marquee.step;
    }
    app.marquee.lastMove = now;
  }
}

// Index into a list, or -1 when the cursor names no entry.
int32_t entryAt(const std::vector<std::string>& entries, int32_t cursor) {
  if (cursor < 0 || cursor >= static_cast<int32_t>(entries.size())) return -1;
  return cursor;
}

// The first open line of the pattern screen.
void openLine(App& app) {
  char buffer[255];
  const int edge = charsToEdge(LINE_X);
  if (app.lines.sampleBrowser) {
    const auto& entries = app.browsers.samples.entries;
    int32_t i = entryAt(entries, app.browsers.samples.cursor);
    if (entries.empty() || i < 0) {
      app.lines.sampleBrowser = false;
      return;
    }
    if (app.status.shown && app.status.overBrowser) return;
    updateMarquee(app, entries[i]);
    hideStatus(app);
    drawLine(app, formatLine(buffer, BUFFER_CHARS, "sample to load: %s", entries[i].c_str()),
             app.marquee.x);
  } else if (app.lines.deleteSelector) {
    hideStatus(app);
    drawLine(app, formatLine(buffer, edge, "channel to delete: C%i", app.lines.deleteCursor));
  } else if (app.screens.filenameKeyboard) {
    if (app.song.channels.empty()) {
      app.screens.filenameKeyboard = false;
      compose(app, ScreenMode::Grid);
    } else {
      app.screens.mode = ScreenMode::Menu;
      hideStatus(app);
    }
  } else if (app.lines.songBrowser) {
    const auto& entries = app.browsers.songEntries;
    if (entries.empty()) {
      app.lines.songBrowser = false;
      return;
    }
    int32_t i = entryAt(entries, app.browsers.songCursor);
    if (i < 0) {
      // Songs removed since the cursor moved: the line stays, on an entry.
      i = app.browsers.songCursor < 0 ? 0 : static_cast<int32_t>(entries.size()) - 1;
      app.browsers.songCursor = i;
    }
    hideStatus(app);
    drawLine(app, formatLine(buffer, edge, "file to load: %s", entries[i].c_str()));
  } else if (app.lines.newSongQuestion) {
    hideStatus(app);
    drawLine(app, "make a new song?");
  } else if (app.lines.copy.open()) {
    hideStatus(app);
    if (app.lines.copy.isAll()) {
      drawLine(app, "Channel to copy: All.");
    } else {
      drawLine(app, formatLine(buffer, edge, "Channel to copy: C%s",
                               std::to_string(app.lines.copy.channelIndex()).c_str()));
    }
  } else if (app.lines.paste.open()) {
    hideStatus(app);
    if (app.lines.paste.isAll()) {
      drawLine(app, "Paste on: All channels.");
    } else {
      drawLine(app, formatLine(buffer, edge, "Paste on: C%s",
                               std::to_string(app.lines.paste.channelIndex()).c_str()));
    }
  }
}

}  // namespace

void setStatus(App& app, const std::string& text) {
  app.status.setAt = app.seams.ticks();
  app.status.shown = true;
  app.status.text = text;
  app.status.overBrowser = false;
}

void setBrowserStatus(App& app, const std::string& text) {
  setStatus(app, text);
  app.status.overBrowser = true;
}

void hideStatus(App& app) { app.status.shown = false; }

void messageStage(App& app) {
  app.marquee.scrolling = false;
  if (app.screens.mode == ScreenMode::Grid) openLine(app);
  if (app.lines.overwrite == OpenLines::Overwrite::Asked) {
    drawLine(app, "Overwrite existing file?", 2, 200);
    drawLine(app, "(START to confirm, X to deny)", 2, 208);
  }
  if (app.screens.quitPending) drawLine(app, "Quit? (START to confirm, X to deny)");
  if (app.status.shown) {
    char buffer[255];
    drawLine(app, formatLine(buffer, charsToEdge(LINE_X), "%s", app.status.text.c_str()));
    if (app.seams.ticks() - app.status.setAt > STATUS_SHOWN_MS - 1) app.status.shown = false;
  }
  if (app.help.open) drawHelp(*app.screen);
}

}  // namespace quorvel

namespace quorvel {

uint32_t untilMessagesChange(const App& app, uint32_t now) {
  uint32_t until = UINT32_MAX;
  auto due = [&](uint32_t at) {
    const int32_t left = static_cast<int32_t>(at - now);
    until = std::min(until, left < 0 ? 0u : static_cast<uint32_t>(left));
  };
  // The pass that finds the time up draws the line once more and takes it
  // away for the next one.
  if (app.status.shown) due(app.status.setAt + STATUS_SHOWN_MS);
  if (app.marquee.scrolling) {
    const Marquee& m = app.marquee;
    due(m.dwell < MARQUEE_REST_MS ? m.lastCursorMove + MARQUEE_REST_MS
                                  : m.lastMove + MARQUEE_MOVE_MS);
  }
  return until;
}

}  // namespace quorvel
