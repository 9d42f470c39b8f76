// The bottom line: the status message any unit may set, and the drawing of
// a text on the line (status.cpp); the message stage shows the message and
// takes it away (messages.h).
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

// Where the bottom line of the screen starts.
constexpr int32_t BOTTOM_LINE_X = 2;
// Draws `text` on the bottom line from x.
void drawBottomLine(App& app, const char* text, int32_t x = BOTTOM_LINE_X);
// A scrolling name rests this long before it moves, then moves a step this
// often.
constexpr int32_t MARQUEE_REST_MS = 1000;
constexpr uint32_t MARQUEE_MOVE_MS = 180;
// Scrolls a name too long for the bottom line by the time passed (the
// position is app.marquee.x).
void scrollLongName(App& app, const std::string& name);

}  // namespace quorvel
