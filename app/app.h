// The sequencer's process-wide state in one object, so that tests can make a
// fresh one, and the small helpers every unit uses on it (app.cpp). The main
// loop is in shell.h; each unit declares its own functions.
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

#include "app/browser_panel_state.h"
#include "app/grid_state.h"
#include "app/help_state.h"
#include "app/hit_queue.h"
#include "app/interface_state.h"
#include "app/live_state.h"
#include "app/lines_state.h"
#include "app/platform.h"
#include "app/seams.h"
#include "app/solo.h"
#include "audio/device.h"
#include "editor/editor.h"
#include "song/config.h"
#include "song/history.h"
#include "song/listing.h"
#include "song/song.h"
#include "song/step_kind.h"
#include "ui/compose.h"
#include "ui/layout.h"
#include "ui/screen.h"

namespace quorvel {

class MidiInput;

// The audio engine as the editor reaches it: its lock, and its voices
// stopped under it.
class EngineSide : public AudioSide {
 public:
  explicit EngineSide(AudioEngine& engine) : engine_(engine) {}
  void lock() override { engine_.lock(); }
  void unlock() override { engine_.unlock(); }
  void silenceAll() override;
  void stopChannels(const Song& song) override;

 private:
  AudioEngine& engine_;
};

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
  // The song, its history, the transport, the tools and the saved state,
  // owned by the editor. Edits go through its commands; the song files
  // (load, new song, adding a channel) and the name still change the song
  // in place beside the history. The names below are the editor's own
  // members, kept so the screens and tests read them as before.
  Editor editor;
  Song& song = editor.song;
  Transport& transport = editor.transport;
  Editing& editing = editor.editing;
  History& history = editor.history;
  uint64_t& savedState = editor.savedState;
  Autosave& autosave = editor.autosave;
  // The editor's way to the audio engine's lock and voices.
  EngineSide engineSide{audio};
  Settings settings;  // globalVolume, softClipping

  bool running = true;
  PassTimes pass;
  Pacing pacing;
  RedrawMark redraw;
  PointerState pointer;
  Screens screens;
  OpenLines lines;
  LevelSelection levels;
  Repeats repeat;
  Marquee marquee;
  Painting painting;
  Browsers browsers;
  BrowserPanel panel;  // desktop
  StatusMessage status;

  HelpState help;
  // Desktop: channels soloed for listening, the number typed for a value,
  // the last click.
  SoloState solo;
  NumberEntry entry;
  LastClick lastClick;

  // The name the window title shows ("" for none), and whether it shows the
  // song as unsaved.
  std::string titleName;
  bool titleUnsaved = false;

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
// Redraws the back buffer for `mode` from the current state.
void compose(App& app, ScreenMode mode);
void compose(App& app);  // for the current screen mode
// The back buffer is to be composed for `mode` (the screen mode now, without
// it) at the end of this pass; a later mark in the same pass wins.
void markRedraw(App& app, ScreenMode mode);
void markRedraw(App& app);
// Composes what the pass marked, once; true when it did.
bool composeMarked(App& app);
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

}  // namespace quorvel
