// The sequencer's process-wide state in one object, so that tests can make a
// fresh one, and the functions of the main loop that act on it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/platform.h"
#include "app/seams.h"
#include "audio/device.h"
#include "song/config.h"
#include "song/listing.h"
#include "song/song.h"
#include "ui/compose.h"
#include "ui/screen.h"

namespace quorvel {

struct StatusMessage {
  std::string text;
  uint32_t setAt = 0;
  bool shown = false;
  // Shown in place of the sample browser's line instead of being hidden by it
  // (the browser's own complaints).
  bool overBrowser = false;
};

struct Transport {
  bool playing = false;
  int32_t currentStep = 0;
  int32_t previousStep = -1;
  int32_t currentPattern = 0;
  bool loopPattern = true;
  bool loopSong = false;
  int32_t latency = 0;
  uint32_t lastTick = 0;
  int32_t actionChannelId = 0;
  int32_t actionChannelIndex = 0;
};

// Elapsed times of one pass, read once at its start.
struct PassTimes {
  uint32_t now = 0;
  uint32_t sinceListMove = 0;
  uint32_t sinceTick = 0;
  uint32_t sinceVolumeKey = 0;
  uint32_t sinceArm = 0;
};

struct App {
  App(Seams& seams, Platform& platform) : seams(seams), platform(platform) {}

  Seams& seams;
  Platform& platform;

  // Display (owned here once start-up made them).
  Screen* screen = nullptr;
  SDL_Surface* backBuffer = nullptr;
  SDL_Surface* backgroundPicture = nullptr;

  AudioEngine audio;
  Song song;
  Settings settings;  // globalVolume, softClipping

  // Main loop
  bool running = true;
  int32_t pointerX = 160;
  int32_t pointerY = 120;
  // Where SDL's mouse is as far as the program knows: last warped to, or
  // last reported by a motion event. -1 before the first warp.
  int32_t mouseX = -1;
  int32_t mouseY = -1;
  PassTimes pass;

  Transport transport;

  // Input and screen modes
  int32_t screenMode = 0;
  int32_t lrMode = 0;
  int32_t firstVisibleChannel = 0;
  bool sampleBrowserOpen = false;
  bool songBrowserOpen = false;
  bool deleteSelectorOpen = false;
  int32_t deleteCursor = 0;
  bool filenameKeyboardOpen = false;
  bool newSongQuestion = false;
  int32_t copySelector = 0;
  int32_t pasteSelector = 0;
  bool quitPending = false;
  int32_t overwriteState = 0;
  int32_t configRow = -1;
  int32_t adjustVolume = -1;
  int32_t adjustLeft = -1;
  int32_t adjustRight = -1;
  uint32_t lastListMove = 0;
  uint32_t lastVolumeKey = 0;
  int32_t marqueeX = 2;
  int32_t marqueeStep = -8;
  uint32_t marqueeDwell = 0;
  uint32_t lastCursorMove = 0;
  uint32_t lastMarqueeMove = 0;

  // Painting
  bool paintArmed = true;
  int32_t paintKind = 0;
  uint32_t lastArm = 0;
  // A mouse release re-arms at once, so that every click starts a new
  // stroke. The handheld keeps the 380 ms rule alone: a touch screen bounces.
  bool rearmOnRelease = DESKTOP_BUILD;

  // Editing
  int32_t stepTool = 1;
  int32_t offsetPercent = 0;
  std::vector<Pattern> clipboard;
  int32_t copySource = 0;
  int32_t randomKind = 1;
  int32_t randomTarget = -1;
  int32_t muteAll = 0;

  // Browsers
  SampleBrowser sampleBrowser;
  std::vector<std::string> songEntries;
  int32_t songCursor = 0;

  StatusMessage status;

  // Desktop only: the help screen, and a left press that closed it, which
  // must not paint while it is held.
  bool helpOpen = false;
  bool pressClosedHelp = false;

  // Where the step trace goes (one line per played step).
  FILE* trace = stdout;
};

// ---- shell (app.cpp) ----
// Start-up in the documented order; false when the program must end, with
// *exitStatus set (0 for configuration or video failures, 2 for audio).
bool startUp(App& app, int* exitStatus);
// One pass of the main loop.
void runPass(App& app);
// Shutdown in the documented order (system menu last).
void shutDown(App& app);
// Whole program: start-up, loop, shutdown. Returns the exit status.
int runProgram(Seams& seams, Platform& platform);
// Passes until `running` is false, paced by paceLoop between them.
void mainLoop(App& app);
// "quorvel", or "quorvel — NAME" once the song was saved or loaded as NAME.
std::string windowTitle(const std::string& songName);
// Pass period of the loop when nothing is due: 100 passes a second. The
// d-pad moves the pointer 2 px a pass, so this fixes its speed at 200 px/s
// (the width of the screen in 1.6 s) whatever the machine, and keeps an idle
// program near 2 % of a core instead of spinning.
constexpr uint32_t PASS_PERIOD_MS = 10;
// Waits after a pass: until PASS_PERIOD_MS after the pass started, but never
// past the time the next step falls due (that wait is a precise one), and no
// longer once an event arrives.
void paceLoop(App& app);

// Redraws the back buffer for `mode` from the current state.
void compose(App& app, int32_t mode);
void compose(App& app);  // for the current screenMode
View makeView(const App& app);

// Whether the pointer lies in the region, both edges included.
bool pointerInside(const App& app, int32_t x0, int32_t x1, int32_t y0, int32_t y1);

// Close all: every line and the menu screen closed, configRow -1.
void closeAll(App& app);
// Deselect: no channel level selected for the volume keys.
void deselect(App& app);
// Marquee back to its rest state at the current time.
void resetMarquee(App& app);

// ---- transport (transport.cpp) ----
void clockStage(App& app);  // stage 7 of a pass, with the overlays
void playStop(App& app);
void previousPattern(App& app);
void nextPattern(App& app);
void tempoDown(App& app);
void tempoUp(App& app);
void songLengthDown(App& app);
void songLengthUp(App& app);

// ---- input (input.cpp) ----
void pollHeldButtons(App& app);
void handleEvents(App& app);
void handleButton(App& app, int button);
// The button a desktop key stands in for, or -1.
int keyboardButton(SDLKey key);
// The character a key types on the filename keyboard, or 0 (only the
// characters its on-screen keys offer; capitals type small letters).
char typedCharacter(const SDL_keysym& key);
// The filename keyboard is on screen (or takes it over in this pass).
bool keyboardShown(const App& app);

// ---- messages (messages.cpp) ----
void setStatus(App& app, const std::string& text);
// A message about the sample browser, shown while it stays open; the line
// comes back when the message ends or the cursor moves.
void setBrowserStatus(App& app, const std::string& text);
void hideStatus(App& app);
void messageStage(App& app);

}  // namespace quorvel
