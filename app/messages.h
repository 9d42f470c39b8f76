// The status line and the bottom line's text (messages.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

struct App;

void setStatus(App& app, const std::string& text);
// A message about the sample browser, shown while it stays open; the line
// comes back when the message ends or the cursor moves.
void setBrowserStatus(App& app, const std::string& text);
void hideStatus(App& app);
void messageStage(App& app);
// Where the bottom line of the screen starts.
constexpr int32_t BOTTOM_LINE_X = 2;
// Draws `text` on the bottom line from x.
void drawBottomLine(App& app, const char* text, int32_t x = BOTTOM_LINE_X);
// Scrolls a name too long for the bottom line by the time passed (the
// position is app.marquee.x).
void scrollLongName(App& app, const std::string& name);
// Milliseconds from `now` until the message lines change by themselves (the
// status line ends, the scrolling line moves); UINT32_MAX when they will not.
uint32_t untilMessagesChange(const App& app, uint32_t now);

}  // namespace quorvel
