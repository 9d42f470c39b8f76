// The sequencer's process-wide state in one object, so that tests can make a
// fresh one, and the functions of the main loop that act on it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_panel.h"
#include "app/filename_keyboard.h"
#include "app/grid_screen.h"
#include "app/help_screen.h"
#include "app/hit_queue.h"
#include "app/live.h"
#include "app/menu_panel.h"
#include "app/open_lines.h"
#include "app/platform.h"
#include "app/seams.h"
#include "app/solo.h"
#include "audio/device.h"
#include "song/config.h"
#include "song/history.h"
#include "song/listing.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/step_kind.h"
#include "ui/compose.h"
#include "ui/layout.h"
#include "ui/screen.h"

namespace quorvel {

struct StatusMessage {
  std::string text;
  uint32_t setAt = 0;
  bool shown = false;
  // Shown in place of the sample browser's line instead of being hidden by it
  // (the browser's own complaints).
  bool overBrowser = false;
  // Shown once this one ends (what a load found missing, after "Song
  // loaded!").
  std::string next;
};

// Elapsed times of one pass, read once at its start.
struct PassTimes {
  uint32_t now = 0;
  uint32_t sinceListMove = 0;
  uint32_t sinceTick = 0;
  uint32_t sinceVolumeKey = 0;
  uint32_t sinceArm = 0;
};

// What the loop's pacing learns from the passes.
struct Pacing {
  // The last pass showed something new, composed, handled an event or came
  // after a wait for a timed change: the next pass follows at the pass
  // period, since some of what a pass changes shows only in the pass after
  // it (the information line is drawn before the input, a composition is
  // copied on the next pass, an expired status line is taken away on the
  // next pass).
  bool changed = true;
  // The wait before the coming pass ends at a timed change.
  bool waited = false;
  uint32_t compositions = 0;  // so far
  // The rectangles the last pass handed to the display.
  std::array<SDL_Rect, ShownFrame::MAX_ROWS> rects{};
  int rectCount = 0;
};

// Where the pointer is: moved by the d-pad or the mouse.
struct PointerState {
  int32_t x = 160;
  int32_t y = 120;
  // Where SDL's mouse is as far as the program knows: last warped to, or
  // last reported by a motion event. -1 before the first warp.
  int32_t mouseX = -1;
  int32_t mouseY = -1;
};

// Times the held-button repeats are measured from.
struct Repeats {
  uint32_t listMove = 0;
  uint32_t volumeKey = 0;
  // Desktop: when the volume key now held was pressed; its steps grow the
  // longer it is held.
  uint32_t volumeHeldSince = 0;
};

// Desktop: the last left press, to tell a double click.
struct LastClick {
  bool valid = false;
  uint32_t at = 0;
  int32_t x = 0, y = 0;
};

// The scrolling of a sample name too long for the line.
struct Marquee {
  bool scrolling = false;  // in the last pass
  int32_t x = 2;
  int32_t step = -8;
  uint32_t dwell = 0;
  uint32_t lastCursorMove = 0;
  uint32_t lastMove = 0;
};

// Desktop: the working song kept in the recovery file while it is unsaved.
struct Autosave {
  bool written = false;       // a write was tried in this run
  uint32_t lastWrite = 0;     // when
  bool fileHolds = false;     // the file holds a song of this run
  uint64_t writtenState = 0;  // the history's state it holds
  bool failing = false;       // the last write failed (said once)
  // A file an earlier run left is waiting for the player's answer: it is
  // neither written over nor removed until then.
  bool paused = false;
};

class MidiInput;

// What the command line asks for (desktop).
struct Options {
  // A MIDI source to connect to the input port at start ("" none).
  std::string midiSource;
  // The whole display instead of a window.
  bool fullscreen = false;
};

struct App {
  App(Seams& seams, Platform& platform);
  ~App();

  Seams& seams;
  Platform& platform;

  // Display (owned here once start-up made them).
  Screen* screen = nullptr;
  SDL_Surface* backBuffer = nullptr;
  SDL_Surface* backgroundPicture = nullptr;

  AudioEngine audio;
  Song song;
  Settings settings;  // globalVolume, softClipping

  bool running = true;
  PassTimes pass;
  Pacing pacing;
  PointerState pointer;
  Transport transport;
  Screens screens;
  OpenLines lines;
  LevelSelection levels;
  Repeats repeat;
  Marquee marquee;
  Painting painting;
  Editing editing;
  Browsers browsers;
  BrowserPanel panel;  // desktop
  StatusMessage status;

  HelpState help;
  // Desktop: channels soloed for listening, the number typed for a value,
  // the last click.
  SoloState solo;
  NumberEntry entry;
  LastClick lastClick;

  // Desktop: what each change replaced, so that it can be undone; a step is
  // open while a press lasts. The handheld never opens one and keeps none.
  History history;
  // The history's state when the song was last saved or loaded: the song
  // has unsaved changes while the two differ.
  uint64_t savedState = 0;
  // The name the window title shows ("" for none), and whether it shows the
  // song as unsaved.
  std::string titleName;
  bool titleUnsaved = false;
  Autosave autosave;

  // Desktop: pads, recording and the metronome; the controller's hits on
  // their way from the MIDI thread.
  Live live;
  HitQueue hits;
  std::unique_ptr<MidiInput> midi;
  Options options;

  // Where the step trace goes (one line per played step); none once a write
  // to it has failed.
  FILE* trace = stdout;
  // Where start-up reports what is wrong (the configuration file, the
  // background picture).
  std::ostream* errors = &std::cerr;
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
int runProgram(Seams& seams, Platform& platform, std::ostream& errors = std::cerr,
               const Options& options = {});
// Passes until `running` is false, paced by paceLoop between them.
void mainLoop(App& app);
// "quorvel", or "quorvel — NAME" once the song was saved or loaded as NAME.
std::string windowTitle(const std::string& songName);
// The song differs from what was last saved or loaded (desktop; undoing back
// to it counts as unchanged).
bool unsavedChanges(const App& app);
// The song now is the one on disk (saved, loaded, or new and empty).
void markSaved(App& app);
// The window title for `name`, marked with " *" while there are unsaved
// changes.
void showTitle(App& app, const std::string& name);
// Desktop: a step of the undo history lasts from a press to the release of
// everything held, so a painted stroke or a held level change is one step.
void openUndoStep(App& app);
void closeUndoStepOnRelease(App& app);
// Pass period of the loop while something changes or a paced button is held:
// 100 passes a second. The d-pad moves the pointer 2 px a pass, so this fixes
// its speed at 200 px/s (the width of the screen in 1.6 s) whatever the
// machine.
constexpr uint32_t PASS_PERIOD_MS = 10;
// Longest wait for an event when no timed change is due: a safety net only
// (a quiet pass a second costs nothing to speak of).
constexpr uint32_t IDLE_LIMIT_MS = 1000;
// Waits after a pass, never past the time the next step falls due (that wait
// is a precise one), and no longer once an event arrives. While something
// changes or a d-pad or volume key is held: until PASS_PERIOD_MS after the
// pass started. Once a pass changed nothing: until the next timed change
// (the status line's end, the scrolling line's next move) or IDLE_LIMIT_MS.
void paceLoop(App& app);
// Hands the display what the pass changed on the video surface; returns how
// many rectangles.
int presentFrame(App& app);

// Redraws the back buffer for `mode` from the current state.
void compose(App& app, ScreenMode mode);
void compose(App& app);  // for the current screen mode
View makeView(const App& app);

// Whether the pointer lies in the area.
inline bool pointerIn(const App& app, const Area& area) {
  return area.contains(app.pointer.x, app.pointer.y);
}

// Close all: every line and the menu screen closed, no menu row selected.
void closeAll(App& app);
// Deselect: no channel level selected for the volume keys.
void deselect(App& app);
// Marquee back to its rest state at the current time.
void resetMarquee(App& app);

// ---- autosave (autosave.cpp) ----
// Longest time between writes of the recovery file while there are unsaved
// changes.
constexpr uint32_t AUTOSAVE_PERIOD_MS = 10000;
// Each pass: writes the recovery file when it is due, removes it once the
// song is saved again.
void autosaveStage(App& app);
// At once: before a question that could throw the song away.
WriteResult writeRecoveryNow(App& app);
// A save or a clean quit: nothing is left to recover.
void removeRecovery(App& app);
// Milliseconds from `now` until the next write falls due; UINT32_MAX when
// none will.
uint32_t untilAutosave(const App& app, uint32_t now);
// Start-up: a recovery file an earlier run left is offered back.
void offerRecovery(App& app);
// The answers: the song it holds comes back, unsaved and under its names;
// or the file goes.
void restoreRecovery(App& app);
void dropRecovery(App& app);

// ---- transport (transport.cpp) ----
void clockStage(App& app);  // stage 7 of a pass, with the overlays
void playStop(App& app);
void previousPattern(App& app);
void nextPattern(App& app);
void tempoDown(App& app);
void tempoUp(App& app);
// The song-length row's - and + (compose the menu screen).
void songLengthDown(App& app);
void songLengthUp(App& app);
// What they do to the song and the transport, without composing: shorten
// goes back to pattern 0 and stops; lengthen is false at the longest song.
void shortenSong(App& app);
bool lengthenSong(App& app);
// Desktop: one more pattern at the end of the song, moved to.
void appendPattern(App& app);
void linesPerBeatDown(App& app);
void linesPerBeatUp(App& app);

// ---- input (input.cpp) ----
void pollHeldButtons(App& app);
// Returns how many events there were.
int handleEvents(App& app);
// A button is held whose repeat or movement runs on the passes (the d-pad,
// the volume keys).
bool pacedButtonHeld(App& app);

// ---- desktop keys (desktop_keys.cpp) ----
// PageUp/PageDown (pattern; with Ctrl the song one shorter or one pattern
// longer), [ and ] (lines per beat), s (solo the row under the pointer):
// true when the key was one of them and acted.
bool directKey(App& app, const SDL_keysym& key);
// The step of the volume key's next repeat (due every `repeatMs` while it
// is held): 1, growing while it is held; with Shift 10. Always 1 on the
// handheld.
int32_t volumeStep(App& app, uint32_t repeatMs);
// A volume key went down: its steps start small again.
void volumeKeyPressed(App& app);
// A left press: true when it is the second of a double click.
bool noteDoubleClick(App& app);
// A double click on a channel's V, L or R or on the tempo opens the entry.
void openEntryAtPointer(App& app);
void closeNumberEntry(App& app);
// While the entry is open it takes every key: digits, Backspace, Return
// sets the value within its range, Escape drops it. True when it took it.
bool numberEntryKey(App& app, const SDL_keysym& key);
// The tempo set outright, within its range.
void setTempo(App& app, int64_t bpm);

// ---- messages (messages.cpp) ----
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
