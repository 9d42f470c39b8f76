// Buttons, keys and the mouse read each pass and routed to the units
// (input.cpp).
#pragma once

namespace quorvel {

struct App;

void pollHeldButtons(App& app);
// Returns how many events there were.
int handleEvents(App& app);
// A button is held whose repeat or movement runs on the passes (the d-pad,
// the volume keys).
bool pacedButtonHeld(App& app);

}  // namespace quorvel
