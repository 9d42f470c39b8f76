// Desktop: the sample browser as a list box over the grid (its keys, clicks
// and wheel) and the preview of the sample at its cursor (browser_panel.cpp;
// the decoding is audio/preview_decoder's).
// The handheld keeps the one-line browser.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio/preview_decoder.h"
#include "song/song.h"

namespace quorvel {

struct App;

// How long the cursor rests on a sample before it plays.
constexpr uint32_t PREVIEW_SETTLE_MS = 150;
// Letters typed within this time of each other make one name to jump to.
constexpr uint32_t TYPE_AHEAD_MS = 1000;
// A second click this soon after the first is a double click: on a list
// row it confirms, on a value it opens the number entry.
constexpr uint32_t DOUBLE_CLICK_MS = 400;
// Entries one turn of the wheel scrolls.
constexpr int32_t WHEEL_ROWS = 3;

struct BrowserPanel {
  bool wasOpen = false;
  int32_t top = 0;  // the first entry shown
  int32_t shownCursor = -1;
  std::string typed;  // the letters typed to jump
  uint32_t typedAt = 0;
  int32_t clickedEntry = -1;  // the entry the last click selected
  uint32_t clickedAt = 0;
  // The left press that went to the box is still held: it paints nothing on
  // the cells under the box (or under where the box was).
  bool pressHeld = false;

  // The sample the cursor rests on, and since when.
  bool resting = false;
  std::string restDirectory, restEntry;
  uint32_t restSince = 0;
  bool previewDue = false;
  // What the preview voice plays: freed once the audio thread lets it go.
  std::unique_ptr<Sample> previewSample;
  PreviewDecoder decoder;
};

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
