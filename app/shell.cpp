// Start-up, the main loop and shutdown: each pass runs the units' stages in
// order and composes once from what they marked.
#include "app/shell.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "app/app.h"
#include "app/autosave.h"
#include "app/browser_panel.h"
#include "app/input.h"
#include "app/live.h"
#include "app/messages.h"
#include "app/midi_input.h"
#include "app/transport.h"
#include "app/dialogs.h"
#include "app/filename_keyboard.h"
#include "app/platform.h"
#include "app/seams.h"
#include "app/status.h"
#include "audio/voices.h"
#include "song/recovery.h"

namespace quorvel {

namespace {

void freeSurfaces(App& app) {
  if (app.backBuffer) SDL_FreeSurface(app.backBuffer);
  if (app.backgroundPicture) SDL_FreeSurface(app.backgroundPicture);
  app.backBuffer = nullptr;
  app.backgroundPicture = nullptr;
}

void destroyScreen(App& app) {
  app.seams.attachJoystick(nullptr);
  delete app.screen;
  app.screen = nullptr;
}

// The mixer reads its shift from the engine; the settings are where the
// panel and the configuration file keep it. Copying on every pass means no
// code path that changes the setting can forget it.
void publishSettings(AudioEngine& audio, const Settings& settings) {
  audio.softClipping.store(settings.softClipping, std::memory_order_relaxed);
  audio.side.setVolume(settings.globalVolume);
}

uint32_t sdlTicks() { return SDL_GetTicks(); }

// Desktop: the controller's port, when there is a MIDI system.
void openMidi(App& app) {
  bool found = false;
  app.midi = MidiInput::open(app.hits, sdlTicks, app.options.midiSource, &found);
  if (!app.midi) {
    if (!app.options.midiSource.empty())
      *app.errors << "quorvel: no MIDI system to connect " << app.options.midiSource << " to"
                  << std::endl;
    return;
  }
  app.seams.watchDescriptor(Seams::WakeSource::Midi, app.midi->wakeDescriptor());
  if (!app.options.midiSource.empty() && !found)
    *app.errors << "quorvel: no MIDI source named " << app.options.midiSource << std::endl;
}

// The display went away under the running program (the X server ended):
// nothing can be shown or asked any more. The program ends at once and in
// order, the unsaved song kept first, then the threads stopped, and never
// through exit(), whose destructors would run beside the audio and preview
// threads. It runs inside the window system's calls, so nothing here
// touches SDL's video.
[[noreturn]] void endOnLostDisplay(void* context) {
  App& app = *static_cast<App*>(context);
  std::string kept = "nothing was unsaved";
  // Paused: the recovery file of an earlier run, still waiting for its
  // answer, stays for the next start.
  if (!app.autosave.paused && unsavedChanges(app)) {
    const WriteResult written = writeRecoveryNow(app);
    kept = written.ok ? std::string("the unsaved song is kept in ") + RECOVERY_FILE_NAME +
                            " and offered back at the next start"
                      : "the unsaved song could not be kept: " + written.reason;
  }
  stopPreviewDecoder(app);
  if (app.midi) app.seams.watchDescriptor(Seams::WakeSource::Midi, -1);
  app.seams.watchDescriptor(Seams::WakeSource::Preview, -1);
  app.midi.reset();
  app.audio.close();
  if (app.trace) std::fflush(app.trace);
  *app.errors << "quorvel: the display went away (the connection to the X server broke); " << kept
              << std::endl;
  std::fflush(nullptr);
  _exit(EXIT_DISPLAY_LOST);
}

}  // namespace

bool startUp(App& app, int* exitStatus) {
  // The handheld's start from its menu ends with 0 whatever happens; on the
  // desktop a launcher or script must tell a failed start from a quit.
  *exitStatus = DESKTOP_BUILD ? 1 : 0;
  if (!readConfig(CONFIG_FILE, app.settings, *app.errors)) return false;
  app.platform.setMixerVolume(app.settings.globalVolume, app.settings.globalVolume);
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  app.screen = new Screen(SCREEN_WIDTH, SCREEN_HEIGHT, 16);
  if (!app.screen->init(app.options.fullscreen)) {
    const DisplayFit& fit = app.screen->fit;
    if (fit.tooSmall()) {
      // Shrunk, the screen's one-pixel lines and eight-pixel letters would
      // blur or drop out, and its controls become too small to hit: the
      // player is told why instead.
      *app.errors << "quorvel: full screen needs a display of at least " << fit.screenWidth << "x"
                  << fit.screenHeight << "; this one is " << fit.displayWidth << "x"
                  << fit.displayHeight << std::endl;
    } else {
      std::printf("%s\n", SDL_GetError());
      std::fflush(stdout);
    }
    destroyScreen(app);
    SDL_Quit();  // SDL_Init may have worked even though the video mode did not
    return false;
  }
  app.seams.onDisplayLost(endOnLostDisplay, &app);
  app.seams.attachJoystick(app.screen->getJoystick());
  app.seams.attachDisplay(app.screen->fit);
  showTitle(app, "");
  // The filename keyboard takes typed characters (Shift gives "_").
  if (DESKTOP_BUILD) SDL_EnableUNICODE(1);

  app.backBuffer = SDL_DisplayFormat(app.screen->getVideoSurface());
  if (!app.backBuffer) {
    std::printf("%s\n", SDL_GetError());
    std::fflush(stdout);
    destroyScreen(app);
    return false;
  }
  // Without the picture the screens are composed on black; the program is
  // usable, so a warning is enough.
  if (SDL_Surface* loaded = SDL_LoadBMP("data/gui/background.bmp")) {
    app.backgroundPicture = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
  } else {
    *app.errors << "warning: cannot load data/gui/background.bmp, using a black background"
                << std::endl;
  }

  app.screen->showCursor(true);

  app.audio.song = &app.song;
  publishSettings(app.audio, app.settings);
  if (!app.audio.open()) {
    *exitStatus = 2;
    freeSurfaces(app);
    destroyScreen(app);
    return false;
  }

  app.browsers.samples.naturalOrder = DESKTOP_BUILD;
  if (DESKTOP_BUILD) openMidi(app);
  // A decoded preview ends the loop's wait.
  if (DESKTOP_BUILD)
    app.seams.watchDescriptor(Seams::WakeSource::Preview, app.panel.decoder.wakeDescriptor());

  startSampleBrowser(app.browsers.samples);
  refreshSongList(app);
  app.browsers.songCursor = 0;

  uint32_t now = app.seams.ticks();
  app.transport.lastTick = now;
  app.pointer.x = app.screen->getWidth() / 2;
  app.pointer.y = app.screen->getHeight() / 2;

  app.platform.loadMmuhack();

  now = app.seams.ticks();
  app.repeat.volumeKey = now;
  app.repeat.volumeHeldSince = now;
  app.painting.lastArm = now;
  app.status.setAt = now;
  resetMarquee(app);
  app.marquee.lastMove = now;

  compose(app, ScreenMode::Grid);
  offerRecovery(app);

  app.running = true;
  app.screens.quitPending = false;
  app.transport.playing = false;
  app.screens.lr = LrMode::Pattern;
  app.painting.armed = true;
  app.painting.kind = 0;
  return true;
}

void closeUndoStepOnRelease(App& app) {
  // A take is one step, however many presses and hits it holds.
  if (takeRunning(app.live, app.pass, app.transport)) return;
  // A step that noted nothing stays open for the next pass: there is
  // nothing to close, and no button to read.
  if (!app.history.open() || !app.history.pending()) return;
  if (app.seams.mouseButtons() != 0) return;
  for (int button = BTN_UP; button <= BTN_VOLDOWN; ++button)
    if (app.seams.buttonHeld(button)) return;
  if (app.editor.closeStep()) setStatus(app, "Too big to undo: history cleared.");
}

int presentFrame(Pacing& pacing, Screen& screen, Seams& seams) {
  SDL_Surface* video = screen.getVideoSurface();
  Pacing& p = pacing;
  p.rectCount = screen.shown.changes(video, p.rects.data());
  if (p.rectCount == 0) return 0;
  if (SDL_Surface* display = screen.display) {
    showScaled(video, display, screen.fit, p.rectCount, p.rects.data());
    seams.updateRects(display, p.rectCount, p.rects.data());
  } else {
    seams.updateRects(video, p.rectCount, p.rects.data());
  }
  return p.rectCount;
}

void runPass(App& app) {
  const uint32_t compositions = app.pacing.compositions;
  SDL_Surface* video = app.screen->getVideoSurface();
  SDL_BlitSurface(app.backBuffer, nullptr, video, nullptr);
  drawInformationLine(*app.screen, makeView(app));
  publishSettings(app.audio, app.settings);

  PassTimes& pass = app.pass;
  pass.now = app.seams.ticks();
  pass.sinceListMove = pass.now - app.repeat.listMove;
  pass.sinceTick = pass.now - app.transport.lastTick;
  pass.sinceVolumeKey = pass.now - app.repeat.volumeKey;
  pass.sinceArm = pass.now - app.painting.lastArm;

  // Only a pointer the program moved itself (the d-pad) is handed to SDL. A
  // warp to where SDL's mouse already is changes nothing on the handheld, but
  // under a window system it travels through the server and can arrive after
  // the user's own mouse motion, throwing the pointer back.
  if (app.pointer.x != app.pointer.mouseX || app.pointer.y != app.pointer.mouseY) {
    app.seams.warpMouse(static_cast<uint16_t>(app.pointer.x), static_cast<uint16_t>(app.pointer.y));
    app.pointer.mouseX = app.pointer.x;
    app.pointer.mouseY = app.pointer.y;
  }

  app.seams.setTyping(keyboardShown(app));
  openUndoStep(app);
  pollHeldButtons(app);
  const int events = handleEvents(app);
  if (DESKTOP_BUILD) liveInputStage(app);
  closeUndoStepOnRelease(app);
  browserPanelStage(app);
  if (unsavedChanges(app) != app.titleUnsaved) showTitle(app, app.titleName);
  autosaveStage(app);
  clockStage(app);
  if (DESKTOP_BUILD) drawLiveOverlays(app.live, app.pass, *app.screen, app.screens, app.song);
  messageStage(app);
  // Everything the pass changed is drawn in one composition; it is copied
  // onto the video surface by the next pass, as before.
  composeMarked(app);

  const int shown = presentFrame(app.pacing, *app.screen, app.seams);
  Pacing& p = app.pacing;
  p.changed = shown > 0 || events > 0 || p.compositions != compositions || p.waited;
  p.waited = false;
}

void paceLoop(App& app) {
  uint32_t now = app.seams.ticks();
  const bool busy = app.pacing.changed || pacedButtonHeld(app.help, app.seams);
  int32_t wait = static_cast<int32_t>(app.pass.now + PASS_PERIOD_MS - now);
  // A timed change shows in the pass after the one that finds it due.
  bool timedChange = false;
  if (!busy) {
    const uint32_t untilChange =
        std::min({untilMessagesChange(app.marquee, app.status, now), untilAutosave(app, now),
                  untilPreviewDue(app, now), untilLiveChange(app.live, now)});
    timedChange = untilChange <= IDLE_LIMIT_MS;
    wait = static_cast<int32_t>(std::min(untilChange, IDLE_LIMIT_MS));
  }
  bool stepDue = false;
  if (app.transport.playing) {
    uint32_t due = app.transport.lastTick + static_cast<uint32_t>(app.song.stepDuration());
    int32_t untilDue = static_cast<int32_t>(due - now);
    if (untilDue <= wait) {
      wait = untilDue;
      stepDue = true;
    }
  }
  app.pacing.waited = timedChange;
  if (wait <= 0) return;
  if (stepDue) {
    app.seams.idlePrecisely(static_cast<uint32_t>(wait));
  } else {
    app.seams.idle(static_cast<uint32_t>(wait));
  }
}

void mainLoop(App& app) {
  while (app.running) {
    runPass(app);
    if (app.running) paceLoop(app);
  }
}

void shutDown(App& app) {
  // From here on the song is taken apart: a display lost now ends the
  // program at once instead of keeping what is left for recovery.
  app.seams.onDisplayLost(nullptr, nullptr);
  // A quit the player chose: what was not saved was let go.
  removeRecovery(app);
  stopPreviewDecoder(app);
  app.platform.unloadMmuhack();
  freeSurfaces(app);
  // The controller's thread stops before the song it plays goes.
  if (app.midi) app.seams.watchDescriptor(Seams::WakeSource::Midi, -1);
  app.seams.watchDescriptor(Seams::WakeSource::Preview, -1);
  app.midi.reset();
  app.audio.close();
  // The device is closed, so no voice can still read a sample.
  clearVoices(app.audio.voices);
  app.song.sampleBank.clear();
  app.song.channels.clear();
  destroyScreen(app);
  app.platform.startSystemMenu();
}

int runProgram(Seams& seams, Platform& platform, std::ostream& errors, const Options& options) {
  // A reader of the step trace that goes away (`quorvel | head`, a log
  // viewer restarted) must not end the program with the song: the failed
  // write is seen and the trace stopped instead.
  std::signal(SIGPIPE, SIG_IGN);
  App app(seams, platform);
  app.errors = &errors;
  app.options = options;
  int status = 0;
  if (!startUp(app, &status)) return status;
  mainLoop(app);
  shutDown(app);
  return 0;
}

}  // namespace quorvel
