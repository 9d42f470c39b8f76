// The bottom line of the screen: the status message, the selector and
// browser lines that take its place, the questions and the scrolling of long
// sample names.
#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/press_order.h"
#include "ui/glyphs.h"

namespace quorvel {

namespace {

constexpr uint32_t STATUS_SHOWN_MS = 2000;
constexpr int32_t LINE_Y = 229;
constexpr size_t MARQUEE_THRESHOLD = 24;
constexpr int32_t MARQUEE_REST_MS = 1000;
constexpr uint32_t MARQUEE_MOVE_MS = 180;
void drawLine(App& app, const char* text, int32_t x, int32_t y) { app.screen->text(text, x, y); }

}  // namespace

void drawBottomLine(App& app, const char* text, int32_t x) { drawLine(app, text, x, LINE_Y); }

void scrollLongName(App& app, const std::string& entry) {
  const size_t chars = textChars(entry);
  if (chars <= MARQUEE_THRESHOLD) return;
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
    } else if (static_cast<int64_t>(app.marquee.x) <= -7 * static_cast<int64_t>(chars)) {
      app.marquee.step = -app.marquee.step;
    }
    app.marquee.lastMove = now;
  }
}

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
  if (app.screens.mode == ScreenMode::Grid) drawOpenLine(app);
  if (app.lines.overwrite == OpenLines::Overwrite::Asked) {
    drawLine(app, "Overwrite existing file?", 2, 200);
    drawLine(app, "(START to confirm, X to deny)", 2, 208);
  }
  if (app.screens.quitPending) drawBottomLine(app, "Quit? (START to confirm, X to deny)");
  if (const char* question = unsavedQuestionText(app)) {
    hideStatus(app);
    drawBottomLine(app, question);
  }
  if (app.status.shown) {
    char buffer[255];
    drawBottomLine(app,
                   formatLine(buffer, charsToEdge(BOTTOM_LINE_X), "%s", app.status.text.c_str()));
    if (app.seams.ticks() - app.status.setAt > STATUS_SHOWN_MS - 1) {
      app.status.shown = false;
      if (!app.status.next.empty()) {
        setStatus(app, app.status.next);
        app.status.next.clear();
      }
    }
  }
  drawHelpScreen(app);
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
