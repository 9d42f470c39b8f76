// The pattern grid's rules (grid_screen.cpp); its painting state is in
// grid_state.h.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "app/grid_state.h"
#include "app/interface_state.h"

namespace quorvel {

struct App;

// A click or B on the grid. bForm: the B button's form (mute box, step
// cells), else the mouse form.
void gridClick(App& app, bool bForm);
// After every event: re-arming and drag painting. `event` is the event just
// handled (null: none): a left press counts as held even when the button is
// up again by the time the pass reads it, and a left release as released.
void heldButtonCheck(App& app, const SDL_Event* event = nullptr);
bool gridShown(const App& app);
bool gridWithoutChannels(const App& app);
bool clipboardEmpty(const App& app);
bool gridB(App& app);
bool gridClickPress(App& app);
bool gridNothingToPasteX(App& app);
bool gridOpenPasteX(App& app);
// The volume keys on the grid: the selected level, the offset or the tempo.
void gridVolumeKey(App& app, int32_t delta);
// The mouse wheel scrolls the channels.
void gridWheel(App& app, int button);
// The channel row under the pointer on the grid, or -1.
int32_t channelRowAtPointer(const PointerState& pointer, const Screens& screens, const Song& song);
// Back to the plain grid from whatever is open; the X of most units.
bool closeToGrid(App& app);

}  // namespace quorvel
