// The bottom line: the status message any unit may set (shown and ended by
// the message stage, messages.cpp) and the drawing of a text on the line.
#include "app/status.h"

#include <string>

#include "app/app.h"
#include "ui/glyphs.h"

namespace quorvel {

namespace {

constexpr size_t MARQUEE_THRESHOLD = 24;
constexpr int32_t LINE_Y = 229;

}  // namespace

void drawBottomLine(App& app, const char* text, int32_t x) { app.screen->text(text, x, LINE_Y); }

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
    // NOLINTNEXTLINE(bugprone-branch-clone): the text turns back at either end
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

}  // namespace quorvel
