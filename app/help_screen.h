// The desktop help screen's rules (help_screen.cpp); its state is in
// help_state.h.
#pragma once

#include <SDL.h>

#include "app/help_state.h"
#include "app/interface_state.h"
#include "ui/screen.h"

namespace quorvel {

struct App;

// F1 or "?" opens it; true when the key did.
bool helpKey(HelpState& help, const SDL_keysym& key);
// While it is shown it takes every event; true when it took this one.
// PageDown, Right and Down turn to the next page (on the last one they
// close it), PageUp, Left and Up back; any other key, button or click
// closes it.
bool helpEvent(App& app, const SDL_Event& event);
void drawHelpScreen(HelpState& help, Screen& screen);
// The left press that closed the help screen is still held: it paints
// nothing. True while it is.
bool helpClosingPressHeld(HelpState& help, bool leftHeld);

// The pointer follows the mouse, and the program knows where SDL's mouse is.
void followMouse(PointerState& pointer, const SDL_MouseMotionEvent& motion);

}  // namespace quorvel
