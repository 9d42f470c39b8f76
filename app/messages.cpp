// The bottom line of the screen as each pass draws it: the status message,
// the selector and browser lines that take its place and the questions. The
// message itself, the line's drawing and the scrolling of long sample names
// are in status.cpp.
#include "app/messages.h"

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/press_order.h"
#include "app/status.h"
#include "app/help_screen.h"
#include "app/open_lines.h"
#include "app/unsaved_question.h"

namespace quorvel {

namespace {

constexpr uint32_t STATUS_SHOWN_MS = 2000;
void drawLine(Screen& screen, const char* text, int32_t x, int32_t y) { screen.text(text, x, y); }

}  // namespace

void messageStage(App& app) {
  app.marquee.scrolling = false;
  if (app.screens.mode == ScreenMode::Grid) drawOpenLine(app);
  if (app.lines.overwrite == OpenLines::Overwrite::Asked) {
    drawLine(*app.screen, "Overwrite existing file?", 2, 200);
    drawLine(*app.screen, "(START to confirm, X to deny)", 2, 208);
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
  drawHelpScreen(app.help, *app.screen);
}

uint32_t untilMessagesChange(const Marquee& marquee, const StatusMessage& status, uint32_t now) {
  uint32_t until = UINT32_MAX;
  auto due = [&](uint32_t at) {
    const int32_t left = static_cast<int32_t>(at - now);
    until = std::min(until, left < 0 ? 0u : static_cast<uint32_t>(left));
  };
  // The pass that finds the time up draws the line once more and takes it
  // away for the next one.
  if (status.shown) due(status.setAt + STATUS_SHOWN_MS);
  if (marquee.scrolling) {
    const Marquee& m = marquee;
    due(m.dwell < MARQUEE_REST_MS ? m.lastCursorMove + MARQUEE_REST_MS
                                  : m.lastMove + MARQUEE_MOVE_MS);
  }
  return until;
}

}  // namespace quorvel
