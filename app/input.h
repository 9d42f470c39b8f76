// Buttons, keys and the mouse read each pass and routed to the units
// (input.cpp).
#pragma once

#include "app/help_state.h"
#include "app/seams.h"

namespace quorvel {

struct App;

void pollHeldButtons(App& app);
// Returns how many events there were.
int handleEvents(App& app);
// A button is held whose repeat or movement runs on the passes (the d-pad,
// the volume keys).
bool pacedButtonHeld(HelpState& help, Seams& seams);

}  // namespace quorvel
