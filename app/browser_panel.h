// Desktop: the sample browser as a list box over the grid (its keys, clicks
// and wheel) and the preview of the sample at its cursor (browser_panel.cpp;
// the decoding is audio/preview_decoder's); their state is in
// browser_panel_state.h.
// The handheld keeps the one-line browser.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "app/browser_panel_state.h"

namespace quorvel {

struct App;

// The list box is shown: the browser is open on the grid with entries.
bool browserPanelShown(const App& app);
// Its keys while it is shown; true when it took the key.
bool browserPanelKey(App& app, const SDL_keysym& key);
// The wheel over the grid while it is shown; true when it took it.
bool browserPanelWheel(App& app, int button);
// A left click inside the box (selects a row; a second one confirms it).
bool browserPanelTakesClick(const App& app);
bool browserPanelClick(App& app);
// The left press that clicked into the box is still held: no painting.
bool browserPanelPressHeld(App& app, bool leftHeld);
// Every pass after the input: the listing read again when the browser opens,
// the preview started once the cursor has settled on a sample and stopped
// when it moves on or the browser closes, retired samples freed.
void browserPanelStage(App& app);
// Milliseconds until the preview falls due or its decoding is looked at
// again; UINT32_MAX when neither will.
uint32_t untilPreviewDue(const App& app, uint32_t now);
void drawBrowserPanel(App& app);
// Plays the sample at the cursor again (or now, when it has not yet).
void previewAgain(App& app);
// Plays channel c's sample on the preview voice.
void previewChannel(App& app, int32_t c);
// Shutdown: no decode goes on past it.
void stopPreviewDecoder(App& app);

}  // namespace quorvel
