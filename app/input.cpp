// The input stage of a pass: held buttons, then the event queue, turned into
// commands according to the screen mode, the L/R mode and the open lines.
#include "app/commands.h"

#include <cstring>

namespace quorvel {

namespace {

constexpr uint32_t LIST_REPEAT_MS = 275;
constexpr uint32_t VOLUME_REPEAT_MS = 155;
constexpr int32_t POINTER_STEP = 2;
constexpr int32_t MIN_LINES_PER_BEAT = 1;
constexpr int32_t MAX_LINES_PER_BEAT = 16;

bool linesOpen(const App& app) {
  return app.lines.sampleBrowser || app.lines.deleteSelector || app.lines.songBrowser ||
         app.lines.copy.open() || app.lines.paste.open();
}

void movePointer(App& app) {
  struct Move {
    int button;
    int32_t dx, dy;
  };
  static constexpr Move MOVES[] = {
      {BTN_UPLEFT, -1, -1}, {BTN_UPRIGHT, 1, -1}, {BTN_DOWNLEFT, -1, 1}, {BTN_DOWNRIGHT, 1, 1},
      {BTN_LEFT, -1, 0},    {BTN_RIGHT, 1, 0},    {BTN_UP, 0, -1},       {BTN_DOWN, 0, 1},
  };
  for (const Move& m : MOVES) {
    if (app.seams.buttonHeld(m.button)) {
      app.pointer.x += m.dx * POINTER_STEP;
      app.pointer.y += m.dy * POINTER_STEP;
      return;
    }
  }
}

void moveListCursor(App& app) {
  SampleBrowser& browser = app.browsers.samples;
  const int32_t sampleLast = static_cast<int32_t>(browser.entries.size()) - 1;
  const int32_t songLast = static_cast<int32_t>(app.browsers.songEntries.size()) - 1;
  if (app.seams.buttonHeld(BTN_UP)) {
    if (app.lines.sampleBrowser && browser.cursor > 0) {
      --browser.cursor;
      hideStatus(app);
      resetMarquee(app);
    } else if (app.lines.songBrowser && app.browsers.songCursor > 0) {
      --app.browsers.songCursor;
      app.repeat.listMove = app.pass.now;
    }
  } else if (app.seams.buttonHeld(BTN_DOWN)) {
    if (app.lines.sampleBrowser && browser.cursor < sampleLast) {
      ++browser.cursor;
      hideStatus(app);
      resetMarquee(app);
    } else if (app.lines.songBrowser && app.browsers.songCursor < songLast) {
      ++app.browsers.songCursor;
      app.repeat.listMove = app.pass.now;
    }
  }
}

// One volume-key action: delta -1 for VOL-, +1 for VOL+.
void volumeKey(App& app, int32_t delta) {
  auto& channels = app.song.channels;
  if (app.screens.configRow == -1) {
    if (app.levels.volume != -1) {
      if (app.song.hasChannel(app.levels.volume)) channels[app.levels.volume].changeVolume(delta);
    } else if (app.levels.left != -1) {
      if (app.song.hasChannel(app.levels.left)) channels[app.levels.left].changeLeft(delta);
    } else if (app.levels.right != -1) {
      if (app.song.hasChannel(app.levels.right)) channels[app.levels.right].changeRight(delta);
    } else if (app.editing.stepTool == StepTool::Offset) {
      int32_t p = app.editing.offsetPercent + delta;
      if (p >= 0 && p <= 100) app.editing.offsetPercent = p;
    } else if (delta < 0) {
      tempoDown(app);
    } else {
      tempoUp(app);
    }
    compose(app);
  } else if (app.screens.configRow == 0) {
    int32_t& volume = app.settings.globalVolume;
    if (delta < 0 && volume > 0) --volume;
    if (delta > 0 && volume < 255) ++volume;
    app.platform.setMixerVolume(volume, volume);
    compose(app, ScreenMode::Menu);
  } else if (app.screens.configRow == 1) {
    if (delta < 0) {
      songLengthDown(app);
    } else {
      songLengthUp(app);
    }
  }
}

// B serves the first open line in this order, which is not the order the
// lines are drawn in (messages.cpp): players rely on which line a press of B
// serves while more than one is open, so the order stays as it always was.
void buttonB(App& app) {
  if (app.lines.sampleBrowser) {
    confirmSampleEntry(app);
  } else if (app.lines.deleteSelector) {
    deleteChannel(app);
  } else if (app.lines.copy.open()) {
    copyChannels(app);
  } else if (app.lines.paste.open()) {
    pasteChannels(app);
  } else if (app.lines.songBrowser) {
    if (app.browsers.songCursor >= 0 &&
        app.browsers.songCursor < static_cast<int32_t>(app.browsers.songEntries.size())) {
      loadSong(app, app.browsers.songEntries[static_cast<size_t>(app.browsers.songCursor)]);
    }
    app.lines.songBrowser = false;
  } else if (app.lines.newSongQuestion) {
    newSong(app);
  } else if (app.screens.mode == ScreenMode::Menu) {
    if (app.screens.filenameKeyboard) {
      keyboardClick(app);
    } else {
      menuClick(app);
    }
  } else {
    gridClick(app, true);
  }
}

void buttonUp(App& app) {
  if (app.lines.deleteSelector && app.lines.deleteCursor > 0) {
    --app.lines.deleteCursor;
  } else if (app.lines.copy.open()) {
    app.lines.copy = app.lines.copy.previous();
  } else if (app.lines.paste.open()) {
    app.lines.paste = app.lines.paste.previous();
  }
}

void buttonDown(App& app) {
  const int32_t count = app.song.channelCount();
  if (app.lines.deleteSelector && app.lines.deleteCursor < count - 1) {
    ++app.lines.deleteCursor;
  } else if (app.lines.copy.open() && app.lines.copy.channelIndex() < count - 1) {
    app.lines.copy = app.lines.copy.next();
  } else if (app.lines.paste.open() && app.lines.paste.channelIndex() < count - 1) {
    app.lines.paste = app.lines.paste.next();
  }
}

void buttonY(App& app) {
  if (app.screens.mode == ScreenMode::Menu) {
    closeAll(app);
    deselect(app);
    compose(app, ScreenMode::Grid);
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
      compose(app, ScreenMode::Menu);
      app.screens.quitPending = false;
      break;
  }
}

void buttonL(App& app) {
  switch (app.screens.lr) {
    case LrMode::Pattern: previousPattern(app); break;
    case LrMode::LinesPerBeat:
      if (app.song.linesPerBeat > MIN_LINES_PER_BEAT) --app.song.linesPerBeat;
      break;
    case LrMode::Channels:
      if (app.screens.firstVisibleChannel > 0) --app.screens.firstVisibleChannel;
      break;
    case LrMode::Menu: break;
  }
  compose(app);
}

void buttonR(App& app) {
  switch (app.screens.lr) {
    case LrMode::Pattern: nextPattern(app); break;
    case LrMode::LinesPerBeat:
      if (app.song.linesPerBeat < MAX_LINES_PER_BEAT) ++app.song.linesPerBeat;
      break;
    case LrMode::Channels:
      if (app.screens.firstVisibleChannel + 1 < app.song.channelCount())
        ++app.screens.firstVisibleChannel;
      break;
    case LrMode::Menu: break;
  }
  compose(app);
}

void buttonStart(App& app) {
  if (keyboardShown(app)) {
    saveSong(app);
    return;
  }
  closeAll(app);
  hideStatus(app);
  if (app.screens.quitPending) app.running = false;
  compose(app, ScreenMode::Grid);
  app.screens.quitPending = true;
}

// Returns false when it opened the paste line (no held-button check then).
bool buttonX(App& app) {
  if (app.lines.overwrite == OpenLines::Overwrite::Asked) {
    app.lines.overwrite = OpenLines::Overwrite::None;
  } else if (app.screens.quitPending) {
    app.screens.quitPending = false;
    closeAll(app);
  } else if (app.lines.sampleBrowser) {
    if (app.screens.mode == ScreenMode::Menu) {
      closeAll(app);
      compose(app, ScreenMode::Grid);
    } else {
      sampleBrowserBack(app);
    }
    app.screens.quitPending = false;
  } else if (app.screens.mode == ScreenMode::Menu || app.lines.newSongQuestion ||
             app.lines.deleteSelector || app.screens.filenameKeyboard || app.lines.songBrowser ||
             app.song.channels.empty()) {
    closeAll(app);
    compose(app, ScreenMode::Grid);
    app.screens.quitPending = false;
  } else if (app.editing.clipboard.empty()) {
    setStatus(app, "Nothing to paste, buffer empty.");
    app.screens.quitPending = false;
  } else if (app.lines.copy.open()) {
    app.screens.quitPending = false;
  } else if (app.lines.paste.open()) {
    app.lines.paste = ChannelChoice::closed();
    app.screens.quitPending = false;
  } else {
    app.lines.paste = ChannelChoice::all();
    app.screens.quitPending = false;
    return false;
  }
  app.lines.copy = ChannelChoice::closed();
  return true;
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
    case BTN_B: buttonB(app); break;
    case BTN_SELECT: playStop(app); break;
    case BTN_UP: buttonUp(app); break;
    case BTN_DOWN: buttonDown(app); break;
    case BTN_Y: buttonY(app); break;
    case BTN_L: buttonL(app); break;
    case BTN_R: buttonR(app); break;
    case BTN_START: buttonStart(app); break;
    case BTN_X: return buttonX(app);
    case BTN_A: return buttonA(app);
    default: break;
  }
  return true;
}

// Whether a line, question, keyboard or the menu screen is open: what
// Escape takes back.
bool anythingOpen(const App& app) {
  return linesOpen(app) || app.screens.mode != ScreenMode::Grid || app.screens.quitPending ||
         app.lines.newSongQuestion || app.lines.overwrite == OpenLines::Overwrite::Asked;
}

// A desktop key: help first, then typing on the filename keyboard, then the
// button the key stands for. False when the held-button check must be
// skipped.
bool keyDown(App& app, const SDL_keysym& key) {
  if (DESKTOP_BUILD) {
    if (key.sym == SDLK_F1 || key.unicode == '?') {
      app.help.open = true;
      return false;
    }
    // Escape is X only while something is open to take back: on the plain
    // grid X opens the paste line, and a key meant as "cancel" must never
    // lead to a pasted pattern.
    if (key.sym == SDLK_ESCAPE && !anythingOpen(app)) return true;
    if (keyboardShown(app)) {
      if (const char c = typedCharacter(key)) {
        typeOnKeyboard(app, c);
        return true;
      }
      if (key.sym == SDLK_BACKSPACE) {
        eraseOnKeyboard(app);
        return true;
      }
      // Return saves, Escape goes back and the arrows move the pointer as
      // ever; a letter key that is also a button only types.
      const bool passes = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER ||
                          key.sym == SDLK_ESCAPE || key.sym == SDLK_UP || key.sym == SDLK_DOWN ||
                          key.sym == SDLK_LEFT || key.sym == SDLK_RIGHT;
      if (!passes) return true;
      if (key.sym == SDLK_KP_ENTER) return pressButton(app, BTN_START);
    }
  }
  const int button = keyboardButton(key.sym);
  return button >= 0 ? pressButton(app, button) : true;
}

// The pointer follows the mouse, and the program knows where SDL's mouse is.
void followMouse(App& app, const SDL_MouseMotionEvent& motion) {
  app.pointer.x = app.pointer.mouseX = motion.x;
  app.pointer.y = app.pointer.mouseY = motion.y;
}

// While the help screen is shown nothing but the pointer's position and
// closing the window reacts; any key, button or click closes it and does
// nothing else. Returns true when the event was taken here.
bool helpEvent(App& app, const SDL_Event& event) {
  if (!app.help.open) return false;
  switch (event.type) {
    case SDL_MOUSEMOTION: followMouse(app, event.motion); break;
    case SDL_MOUSEBUTTONDOWN:
      // The button is still down: no painting until it comes up.
      if (event.button.button == SDL_BUTTON_LEFT) app.help.pressClosedIt = true;
      app.help.open = false;
      break;
    case SDL_KEYDOWN:
    case SDL_JOYBUTTONDOWN: app.help.open = false; break;
    case SDL_QUIT: app.running = false; break;
    default: break;
  }
  return true;
}

void leftPress(App& app) {
  if (app.screens.mode == ScreenMode::Grid) {
    gridClick(app, false);
  } else if (app.screens.filenameKeyboard) {
    keyboardClick(app);
  } else {
    menuClick(app);
  }
}

void wheel(App& app, int button) {
  if (app.screens.mode != ScreenMode::Grid) return;
  if (button == 4 && app.screens.firstVisibleChannel > 0) {
    --app.screens.firstVisibleChannel;
    compose(app, ScreenMode::Grid);
  } else if (button == 5 && app.screens.firstVisibleChannel + 1 < app.song.channelCount()) {
    ++app.screens.firstVisibleChannel;
    compose(app, ScreenMode::Grid);
  }
}

}  // namespace

bool keyboardShown(const App& app) {
  // The message stage switches to the keyboard in the pass its button was
  // clicked; a key in that same pass is already meant for it.
  return app.screens.filenameKeyboard &&
         (app.screens.mode == ScreenMode::Menu || !app.song.channels.empty());
}

char typedCharacter(const SDL_keysym& key) {
  static constexpr const char* ALPHABET = "abcdefghijklmnopqrstuvwxyz-_. 0123456789";
  int c = key.unicode < 0x80 ? key.unicode : 0;
  if (c == 0) {
    // Without a character from SDL, the keys that name one.
    if ((key.sym >= SDLK_a && key.sym <= SDLK_z) || (key.sym >= SDLK_0 && key.sym <= SDLK_9) ||
        key.sym == SDLK_MINUS || key.sym == SDLK_PERIOD || key.sym == SDLK_SPACE ||
        key.sym == SDLK_UNDERSCORE) {
      c = key.sym;
    } else if (key.sym >= SDLK_KP0 && key.sym <= SDLK_KP9) {
      c = '0' + (key.sym - SDLK_KP0);
    } else if (key.sym == SDLK_KP_PERIOD) {
      c = '.';
    } else if (key.sym == SDLK_KP_MINUS) {
      c = '-';
    }
  }
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c == 0 || !std::strchr(ALPHABET, c)) return 0;
  return static_cast<char>(c);
}

void pollHeldButtons(App& app) {
  if (app.help.open) return;
  if (!linesOpen(app)) movePointer(app);
  if (app.pass.sinceListMove >= LIST_REPEAT_MS) moveListCursor(app);
  if (app.pass.sinceVolumeKey >= VOLUME_REPEAT_MS) {
    if (app.seams.buttonHeld(BTN_VOLDOWN)) {
      volumeKey(app, -1);
      app.repeat.volumeKey = app.pass.now;
    } else if (app.seams.buttonHeld(BTN_VOLUP)) {
      volumeKey(app, 1);
      app.repeat.volumeKey = app.pass.now;
    }
  }
}

bool pacedButtonHeld(App& app) {
  if (app.help.open) return false;
  for (int button = BTN_UP; button <= BTN_UPRIGHT; ++button) {
    if (app.seams.buttonHeld(button)) return true;
  }
  return app.seams.buttonHeld(BTN_VOLUP) || app.seams.buttonHeld(BTN_VOLDOWN);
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
      case SDL_MOUSEMOTION: followMouse(app, event.motion); break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == 1) leftPress(app);
        break;
      case SDL_MOUSEBUTTONUP: wheel(app, event.button.button); break;
      case SDL_JOYBUTTONDOWN: check = pressButton(app, event.jbutton.button); break;
      case SDL_KEYDOWN: check = keyDown(app, event.key.keysym); break;
      case SDL_QUIT:
        // Closing the window ends the program like the confirmed quit.
        app.running = false;
        break;
      default: break;
    }
    if (check) heldButtonCheck(app, &event);
  }
  return count;
}

}  // namespace quorvel
