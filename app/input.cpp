// The input stage of a pass: held buttons, then the event queue, turned into
// commands according to the screen mode, the L/R mode and the open lines (B,
// X and clicks along press_order.h).
#include "app/input.h"

#include "app/app.h"
#include "app/press_order.h"
#include "app/browser_panel.h"
#include "app/desktop_keys.h"
#include "app/dialogs.h"
#include "app/editing.h"
#include "app/filename_keyboard.h"
#include "app/grid_screen.h"
#include "app/help_screen.h"
#include "app/live.h"
#include "app/menu_panel.h"
#include "app/open_lines.h"
#include "app/transport.h"
#include "app/status.h"
#include "app/unsaved_question.h"

namespace quorvel {

namespace {

constexpr uint32_t LIST_REPEAT_MS = 275;
constexpr uint32_t VOLUME_REPEAT_MS = 155;
constexpr int32_t POINTER_STEP = 2;

void movePointer(PointerState& pointer, Seams& seams) {
  struct Move {
    int button;
    int32_t dx, dy;
  };
  static constexpr Move MOVES[] = {
      {BTN_UPLEFT, -1, -1}, {BTN_UPRIGHT, 1, -1}, {BTN_DOWNLEFT, -1, 1}, {BTN_DOWNRIGHT, 1, 1},
      {BTN_LEFT, -1, 0},    {BTN_RIGHT, 1, 0},    {BTN_UP, 0, -1},       {BTN_DOWN, 0, 1},
  };
  for (const Move& m : MOVES) {
    if (seams.buttonHeld(m.button)) {
      pointer.x += m.dx * POINTER_STEP;
      pointer.y += m.dy * POINTER_STEP;
      return;
    }
  }
}

// One volume-key action: delta -1 for VOL-, +1 for VOL+. The menu panel
// takes it once one of its rows is selected.
void volumeKey(App& app, int32_t delta) {
  if (app.screens.configRow == -1) {
    gridVolumeKey(app, delta);
  } else {
    menuVolumeKey(app, delta);
  }
}

void buttonY(App& app) {
  if (app.screens.mode == ScreenMode::Menu) {
    closeAll(app);
    deselect(app);
    markRedraw(app, ScreenMode::Grid);
    app.screens.quitPending = false;
  }
  app.screens.lr = static_cast<LrMode>((static_cast<int32_t>(app.screens.lr) + 1) % LR_MODE_COUNT);
  switch (app.screens.lr) {
    case LrMode::LinesPerBeat: setStatus(app, "[L] and [R] now change LPB."); break;
    case LrMode::Pattern: setStatus(app, "[L] and [R] now change pattern."); break;
    case LrMode::Channels: setStatus(app, "[L] and [R] now scroll channels."); break;
    case LrMode::Menu:
      closeAll(app);
      deselect(app);
      app.screens.mode = ScreenMode::Menu;
      hideStatus(app);
      markRedraw(app, ScreenMode::Menu);
      app.screens.quitPending = false;
      break;
  }
  // The grid's tag shows what L and R change.
  if (DESKTOP_BUILD && app.screens.lr != LrMode::Menu) markRedraw(app, ScreenMode::Grid);
}

void buttonL(App& app) {
  switch (app.screens.lr) {
    case LrMode::Pattern: app.editor.previousPattern(); break;
    case LrMode::LinesPerBeat: app.editor.linesPerBeatDown(); break;
    case LrMode::Channels:
      if (app.screens.firstVisibleChannel > 0) --app.screens.firstVisibleChannel;
      break;
    case LrMode::Menu: break;
  }
  markRedraw(app);
}

void buttonR(App& app) {
  switch (app.screens.lr) {
    case LrMode::Pattern: nextPattern(app); break;
    case LrMode::LinesPerBeat: app.editor.linesPerBeatUp(); break;
    case LrMode::Channels:
      if (app.screens.firstVisibleChannel + 1 < app.song.channelCount())
        ++app.screens.firstVisibleChannel;
      break;
    case LrMode::Menu: break;
  }
  markRedraw(app);
}

void buttonStart(App& app) {
  if (keyboardShown(app)) {
    saveSong(app);
    return;
  }
  if (unsavedAsked(app)) {
    unsavedB(app);
    return;
  }
  // The desktop's new-song question about an unsaved song takes Return as
  // the other questions do.
  if (DESKTOP_BUILD && app.lines.newSongQuestion && unsavedChanges(app)) {
    newSong(app);
    return;
  }
  closeAll(app);
  hideStatus(app);
  if (app.screens.quitPending) app.running = false;
  markRedraw(app, ScreenMode::Grid);
  // Unsaved changes are asked about instead, with words that say so.
  if (!askBeforeQuit(app)) app.screens.quitPending = true;
}

// Returns false when it opened the copy line (no held-button check then).
bool buttonA(App& app) {
  if (app.song.channels.empty()) return true;
  app.lines.paste = ChannelChoice::closed();
  if (app.lines.copy.open()) {
    copyChannels(app);
    return true;
  }
  app.lines.copy = ChannelChoice::all();
  return false;
}

// Handles a button press; false when the held-button check must be skipped.
bool pressButton(App& app, int button) {
  switch (button) {
    case BTN_B: return serve(app, Press::B);
    case BTN_SELECT: playStop(app); break;
    case BTN_UP: linesUp(app.lines); break;
    case BTN_DOWN: linesDown(app.lines, app.song); break;
    case BTN_Y: buttonY(app); break;
    case BTN_L: buttonL(app); break;
    case BTN_R: buttonR(app); break;
    case BTN_START: buttonStart(app); break;
    case BTN_X: return serve(app, Press::X);
    case BTN_A: return buttonA(app);
    case BTN_VOLUP:
    case BTN_VOLDOWN: volumeKeyPressed(app.pass, app.repeat); break;
    default: break;
  }
  return true;
}

// Whether a line, question, keyboard or the menu screen is open: what
// Escape takes back.
bool anythingOpen(const App& app) {
  return pointerLinesOpen(app) || app.screens.mode != ScreenMode::Grid || app.screens.quitPending ||
         unsavedAsked(app) || app.lines.newSongQuestion ||
         app.lines.overwrite == OpenLines::Overwrite::Asked;
}

// Ctrl+Z takes back the last change; Ctrl+Shift+Z and Ctrl+Y make it again.
bool undoKey(App& app, const SDL_keysym& key) {
  if ((key.mod & KMOD_CTRL) == 0) return false;
  if (key.sym == SDLK_z && (key.mod & KMOD_SHIFT) == 0) {
    undoChange(app);
    return true;
  }
  if (key.sym == SDLK_z || key.sym == SDLK_y) {
    redoChange(app);
    return true;
  }
  return false;
}

// Ctrl+R arms recording, Ctrl+M switches the metronome; 1-9 are the pads.
bool liveKey(App& app, const SDL_keysym& key) {
  if ((key.mod & KMOD_CTRL) != 0) {
    if (key.sym == SDLK_r)
      toggleRecording(app);
    else if (key.sym == SDLK_m)
      toggleMetronome(app);
    else
      return false;
    return true;
  }
  const int32_t pad = padOfKey(key.sym);
  if (pad < 0 || (key.mod & (KMOD_ALT | KMOD_META)) != 0) return false;
  hitPad(app, pad, app.seams.eventTime(), true);
  return true;
}

// A desktop key: help first, then typing on the filename keyboard, then the
// button the key stands for. False when the held-button check must be
// skipped.
bool keyDown(App& app, const SDL_keysym& key) {
  int button = keyboardButton(key.sym);
  if (DESKTOP_BUILD) {
    if (helpKey(app.help, key)) return false;
    if (numberEntryKey(app, key)) return false;
    if (!keyboardShown(app) && undoKey(app, key)) return false;
    if (!keyboardShown(app) && browserPanelKey(app, key)) return false;
    if (!keyboardShown(app) && directKey(app, key)) return false;
    // Escape is X only while something is open to take back: on the plain
    // grid X opens the paste line, and a key meant as "cancel" must never
    // lead to a pasted pattern.
    if (key.sym == SDLK_ESCAPE && !anythingOpen(app)) return true;
    if (keyboardShown(app)) {
      button = keyboardKey(app, key);
    } else if (liveKey(app, key)) {
      return true;
    }
  }
  return button >= 0 ? pressButton(app, button) : true;
}

// A left press; on the desktop a click elsewhere drops a number being
// typed, and the second click of a double click on a value opens one.
void leftPress(App& app) {
  if (!DESKTOP_BUILD) {
    serve(app, Press::Click);
    return;
  }
  const bool doubled = noteDoubleClick(app.lastClick, app.pass, app.pointer);
  closeNumberEntry(app);
  serve(app, Press::Click);
  if (doubled) openEntryAtPointer(app);
}

}  // namespace

void followMouse(PointerState& pointer, const SDL_MouseMotionEvent& motion) {
  pointer.x = pointer.mouseX = motion.x;
  pointer.y = pointer.mouseY = motion.y;
}

void pollHeldButtons(App& app) {
  if (app.help.open) return;
  if (!pointerLinesOpen(app)) movePointer(app.pointer, app.seams);
  if (app.pass.sinceListMove >= LIST_REPEAT_MS) moveListCursor(app);
  // A number being typed: "-" and "+" are not volume keys then.
  if (app.entry.open) return;
  if (app.pass.sinceVolumeKey >= VOLUME_REPEAT_MS) {
    if (app.seams.buttonHeld(BTN_VOLDOWN)) {
      volumeKey(app, -volumeStep(app.pass, app.repeat, app.seams, VOLUME_REPEAT_MS));
      app.repeat.volumeKey = app.pass.now;
    } else if (app.seams.buttonHeld(BTN_VOLUP)) {
      volumeKey(app, volumeStep(app.pass, app.repeat, app.seams, VOLUME_REPEAT_MS));
      app.repeat.volumeKey = app.pass.now;
    }
  }
}

bool pacedButtonHeld(HelpState& help, Seams& seams) {
  if (help.open) return false;
  for (int button = BTN_UP; button <= BTN_UPRIGHT; ++button) {
    if (seams.buttonHeld(button)) return true;
  }
  return seams.buttonHeld(BTN_VOLUP) || seams.buttonHeld(BTN_VOLDOWN);
}

int handleEvents(App& app) {
  SDL_Event event;
  int count = 0;
  while (app.seams.pollEvent(&event)) {
    ++count;
    // The window was uncovered: what it showed is gone.
    if (event.type == SDL_VIDEOEXPOSE) app.screen->shown.forget();
    if (helpEvent(app, event)) continue;
    bool check = true;
    switch (event.type) {
      case SDL_MOUSEMOTION: followMouse(app.pointer, event.motion); break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == 1) leftPress(app);
        break;
      case SDL_MOUSEBUTTONUP:
        if (!browserPanelWheel(app, event.button.button)) gridWheel(app, event.button.button);
        break;
      case SDL_JOYBUTTONDOWN: check = pressButton(app, event.jbutton.button); break;
      case SDL_KEYDOWN: check = keyDown(app, event.key.keysym); break;
      case SDL_KEYUP:
        if (DESKTOP_BUILD) releasePad(app.live, padOfKey(event.key.keysym.sym));
        break;
      case SDL_QUIT:
        // Closing the window ends the program like the confirmed quit; with
        // unsaved changes it asks first, and a second close while it asks
        // quits.
        if (unsavedAsked(app) || !askBeforeQuit(app)) app.running = false;
        break;
      default: break;
    }
    if (check) heldButtonCheck(app, &event);
  }
  return count;
}

}  // namespace quorvel
