// The App and the small state helpers every unit uses (compose and the
// redraw mark, close all, deselect, marquee reset, the title and saved state).
#include "app/app.h"

#include "app/midi_input.h"

#include "audio/voices.h"

namespace quorvel {

// Both arguments are kept as references, so they must outlive the App; the destructor still calls
// into the seams.
App::App(Seams& seams, Platform& platform)
    : seams(seams), platform(platform), editor(DESKTOP_BUILD) {}

void EngineSide::silenceAll() { clearVoices(engine_.voices); }

// Stops only the voices this song's channels use, and takes no lock itself: lock() and unlock()
// are separate calls on the same class.
void EngineSide::stopChannels(const Song& song) {
  for (const Channel& channel : song.channels) {
    // The id indexes the voice table, so one outside 0 to VOICE_COUNT - 1 is skipped; -1 cast to
    // size_t would be a huge index.
    if (channel.id < 0 || channel.id >= VOICE_COUNT) continue;
    Voice& voice = engine_.voices[static_cast<size_t>(channel.id)];
    voice.sample = nullptr;
    voice.position = 0;
  }
}

// The body runs before the members are destroyed, so both watches are changed while the MIDI input
// and the preview decoder still exist.
App::~App() {
  if (midi) seams.watchDescriptor(Seams::WakeSource::Midi, -1);
  seams.watchDescriptor(Seams::WakeSource::Preview, -1);
}

// The view copies nothing: it points into the App and must not outlive it.
View makeView(const App& app) {
  View view;
  view.song = &app.song;
  view.transport = &app.transport;
  view.screens = &app.screens;
  view.levels = &app.levels;
  view.editing = &app.editing;
  view.settings = &app.settings;
  return view;
}

void compose(App& app, ScreenMode mode) {
  if (!app.screen || !app.backBuffer) return;
  View view = makeView(app);
  // Declared outside the branch because the view points to it until composeScreen returns.
  DesktopView desktop;
  if (DESKTOP_BUILD) {
    desktop.soloed = app.solo.soloed.data();
    desktop.soloCount = app.solo.count;
    desktop.entry = &app.entry;
    view.desktop = &desktop;
  }
  composeScreen(*app.screen, app.backBuffer, app.backgroundPicture, view, mode);
  // Copied onto the video surface by the next pass: any row may differ.
  app.screen->shown.touchAll();
  ++app.pacing.compositions;
}

void compose(App& app) { compose(app, app.screens.mode); }

void markRedraw(App& app, ScreenMode mode) {
  app.redraw.due = true;
  app.redraw.mode = mode;
}

void markRedraw(App& app) { markRedraw(app, app.screens.mode); }

bool composeMarked(App& app) {
  if (!app.redraw.due) return false;
  // Cleared before composing, so a mark set meanwhile would survive for the next call. The mark is
  // used up even if compose returns early for want of a screen.
  app.redraw.due = false;
  compose(app, app.redraw.mode);
  return true;
}

// Changes state only; no redraw is marked here.
void closeAll(App& app) {
  app.lines.newSongQuestion = false;
  app.lines.deleteSelector = false;
  app.lines.sampleBrowser = false;
  app.screens.filenameKeyboard = false;
  app.screens.nameSelected = false;
  app.lines.songBrowser = false;
  app.screens.mode = ScreenMode::Grid;
  app.screens.configRow = -1;
}

void deselect(App& app) { app.levels = LevelSelection{}; }

void resetMarquee(App& app) {
  // Read once, so both timers start from the same instant.
  uint32_t now = app.seams.ticks();
  app.marquee.lastCursorMove = now;
  app.repeat.listMove = now;
  app.marquee.x = 2;
  app.marquee.step = -8;
  app.marquee.dwell = 0;
}

std::string windowTitle(const std::string& songName) {
  return songName.empty() ? "quorvel" : "quorvel \u2014 " + songName;
}

bool unsavedChanges(const App& app) { return app.editor.unsaved(); }

void markSaved(App& app) { app.editor.markSaved(); }

void showTitle(App& app, const std::string& name) {
  app.titleName = name;
  // Stored first, so the flag and the title's asterisk agree: an unsaved song without a name shows
  // "quorvel *".
  app.titleUnsaved = unsavedChanges(app);
  app.platform.setWindowTitle(windowTitle(name) + (app.titleUnsaved ? " *" : ""));
}

void openUndoStep(App& app) { app.editor.openStep(); }

}  // namespace quorvel
