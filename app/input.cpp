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
  return app.sampleBrowserOpen || app.deleteSelectorOpen || app.songBrowserOpen ||
         app.copySelector != 0 || app.pasteSelector != 0;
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
      app.pointerX += m.dx * POINTER_STEP;
      app.pointerY += m.dy * POINTER_STEP;
      return;
    }
  }
}

void moveListCursor(App& app) {
  SampleBrowser& browser = app.sampleBrowser;
  const int32_t sampleLast = static_cast<int32_t>(browser.entries.size()) - 1;
  const int32_t songLast = static_cast<int32_t>(app.songEntries.size()) - 1;
  if (app.seams.buttonHeld(BTN_UP)) {
    if (app.sampleBrowserOpen && browser.cursor > 0) {
      --browser.cursor;
      hideStatus(app);
      resetMarquee(app);
    } else if (app.songBrowserOpen && app.songCursor > 0) {
      --app.songCursor;
      app.lastListMove = app.pass.now;
    }
  } else if (app.seams.buttonHeld(BTN_DOWN)) {
    if (app.sampleBrowserOpen && browser.cursor < sampleLast) {
      ++browser.cursor;
      hideStatus(app);
      resetMarquee(app);
    } else if (app.songBrowserOpen && app.songCursor < songLast) {
      ++app.songCursor;
      app.lastListMove = app.pass.now;
    }
  }
}

// One volume-key action: delta -1 for VOL-, +1 for VOL+.
void volumeKey(App& app, int32_t delta) {
  auto& channels = app.song.channels;
  if (app.configRow == -1) {
    if (app.adjustVolume != -1) {
      if (app.song.hasChannel(app.adjustVolume)) channels[app.adjustVolume].changeVolume(delta);
    } else if (app.adjustLeft != -1) {
      if (app.song.hasChannel(app.adjustLeft)) channels[app.adjustLeft].changeLeft(delta);
    } else if (app.adjustRight != -1) {
      if (app.song.hasChannel(app.adjustRight)) channels[app.adjustRight].changeRight(delta);
    } else if (app.stepTool == 4) {
      int32_t p = app.offsetPercent + delta;
      if (p >= 0 && p <= 100) app.offsetPercent = p;
    } else if (delta < 0) {
      tempoDown(app);
    } else {
      tempoUp(app);
    }
    compose(app);
  } else if (app.configRow == 0) {
    int32_t& volume = app.settings.globalVolume;
    if (delta < 0 && volume > 0) --volume;
    if (delta > 0 && volume < 255) ++volume;
    app.platform.setMixerVolume(volume, volume);
    compose(app, 1);
  } else if (app.configRow == 1) {
    if (delta < 0) {
      songLengthDown(app);
    } else {
      songLengthUp(app);
    }
  }
}

void buttonB(App& app) {
  if (app.sampleBrowserOpen) {
    confirmSampleEntry(app);
  } else if (app.deleteSelectorOpen) {
    deleteChannel(app);
  } else if (app.copySelector != 0) {
    copyChannels(app);
  } else if (app.pasteSelector != 0) {
    pasteChannels(app);
  } else if (app.songBrowserOpen) {
    if (app.songCursor >= 0 && app.songCursor < static_cast<int32_t>(app.songEntries.size())) {
      loadSong(app, app.songEntries[static_cast<size_t>(app.songCursor)]);
    }
    app.songBrowserOpen = false;
  } else if (app.newSongQuestion) {
    newSong(app);
  } else if (app.screenMode == 1) {
    if (app.filenameKeyboardOpen) {
      keyboardClick(app);
    } else {
      menuClick(app);
    }
  } else {
    gridClick(app, true);
  }
}

void buttonUp(App& app) {
  if (app.deleteSelectorOpen && app.deleteCursor > 0) {
    --app.deleteCursor;
  } else if (app.copySelector > 0) {
    if (app.copySelector > 1) --app.copySelector;
  } else if (app.pasteSelector > 0) {
    if (app.pasteSelector > 1) --app.pasteSelector;
  }
}

void buttonDown(App& app) {
  const int32_t count = app.song.channelCount();
  if (app.deleteSelectorOpen && app.deleteCursor < count - 1) {
    ++app.deleteCursor;
  } else if (app.copySelector >= 1 && app.copySelector <= count) {
    ++app.copySelector;
  } else if (app.pasteSelector >= 1 && app.pasteSelector <= count) {
    ++app.pasteSelector;
  }
}

void buttonY(App& app) {
  if (app.screenMode == 1) {
    closeAll(app);
    deselect(app);
    compose(app, 0);
    app.quitPending = false;
  }
  app.lrMode = (app.lrMode + 1) % 4;
  switch (app.lrMode) {
    case 1: setStatus(app, "[L] and [R] now change LPB."); break;
    case 0: setStatus(app, "[L] and [R] now change pattern."); break;
    case 2: setStatus(app, "[L] and [R] now scroll channels."); break;
    default:
      closeAll(app);
      deselect(app);
      app.screenMode = 1;
      hideStatus(app);
      compose(app, 1);
      app.quitPending = false;
      break;
  }
}

void buttonL(App& app) {
  switch (app.lrMode) {
    case 0: previousPattern(app); break;
    case 1:
      if (app.song.linesPerBeat > MIN_LINES_PER_BEAT) --app.song.linesPerBeat;
      break;
    case 2:
      if (app.firstVisibleChannel > 0) --app.firstVisibleChannel;
      break;
    default: break;
  }
  compose(app);
}

void buttonR(App& app) {
  switch (app.lrMode) {
    case 0: nextPattern(app); break;
    case 1:
      if (app.song.linesPerBeat < MAX_LINES_PER_BEAT) ++app.song.linesPerBeat;
      break;
    case 2:
      if (app.firstVisibleChannel + 1 < app.song.channelCount()) ++app.firstVisibleChannel;
      break;
    default: break;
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
  if (app.quitPending) app.running = false;
  compose(app, 0);
  app.quitPending = true;
}

// Returns false when it opened the paste line (no held-button check then).
bool buttonX(App& app) {
  if (app.overwriteState == 1) {
    app.overwriteState = 0;
  } else if (app.quitPending) {
    app.quitPending = false;
    closeAll(app);
  } else if (app.sampleBrowserOpen) {
    if (app.screenMode == 1) {
      closeAll(app);
      compose(app, 0);
    } else {
      sampleBrowserBack(app);
    }
    app.quitPending = false;
  } else if (app.screenMode == 1 || app.newSongQuestion || app.deleteSelectorOpen ||
             app.filenameKeyboardOpen || app.songBrowserOpen || app.song.channels.empty()) {
    closeAll(app);
    compose(app, 0);
    app.quitPending = false;
  } else if (app.clipboard.empty()) {
    setStatus(app, "Nothing to paste, buffer empty.");
    app.quitPending = false;
  } else if (app.copySelector != 0) {
    app.quitPending = false;
  } else if (app.pasteSelector != 0) {
    app.pasteSelector = 0;
    app.quitPending = false;
  } else {
    app.pasteSelector = 1;
    app.quitPending = false;
    return false;
  }
  app.copySelector = 0;
  return true;
}

// Returns false when it opened the copy line (no held-button check then).
bool buttonA(App& app) {
  if (app.song.channels.empty()) return true;
  app.pasteSelector = 0;
  if (app.copySelector != 0) {
    copyChannels(app);
    return true;
  }
  app.copySelector = 1;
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

// The desktop keyboard standing in for the buttons; -1 for other keys.
int keyButton(SDLKey key) {
  switch (key) {
    case SDLK_UP: return BTN_UP;
    case SDLK_DOWN: return BTN_DOWN;
    case SDLK_LEFT: return BTN_LEFT;
    case SDLK_RIGHT: return BTN_RIGHT;
    case SDLK_RETURN: return BTN_START;
    case SDLK_SPACE: return BTN_SELECT;
    case SDLK_b: return BTN_B;
    case SDLK_x:
    case SDLK_ESCAPE: return BTN_X;
    case SDLK_a: return BTN_A;
    case SDLK_y: return BTN_Y;
    case SDLK_l: return BTN_L;
    case SDLK_r: return BTN_R;
    case SDLK_PLUS:
    case SDLK_EQUALS:  // '+' without shift on most layouts
    case SDLK_KP_PLUS: return BTN_VOLUP;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return BTN_VOLDOWN;
    default: return -1;
  }
}

// A desktop key: help first, then typing on the filename keyboard, then the
// button the key stands for. False when the held-button check must be
// skipped.
bool keyDown(App& app, const SDL_keysym& key) {
  if (DESKTOP_BUILD) {
    if (key.sym == SDLK_F1 || key.unicode == '?') {
      app.helpOpen = true;
      return false;
    }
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
  const int button = keyButton(key.sym);
  return button >= 0 ? pressButton(app, button) : true;
}

// While the help screen is shown nothing but the pointer's position and
// closing the window reacts; any key, button or click closes it and does
// nothing else. Returns true when the event was taken here.
bool helpEvent(App& app, const SDL_Event& event) {
  if (!app.helpOpen) return false;
  switch (event.type) {
    case SDL_MOUSEMOTION:
      app.pointerX = app.mouseX = event.motion.x;
      app.pointerY = app.mouseY = event.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
      // The button is still down: no painting until it comes up.
      if (event.button.button == SDL_BUTTON_LEFT) app.pressClosedHelp = true;
      app.helpOpen = false;
      break;
    case SDL_KEYDOWN:
    case SDL_JOYBUTTONDOWN:
      app.helpOpen = false;
      break;
    case SDL_QUIT:
      app.running = false;
      break;
    default:
      break;
  }
  return true;
}

void leftPress(App& app) {
  if (app.screenMode == 0) {
    gridClick(app, false);
  } else if (app.filenameKeyboardOpen) {
    keyboardClick(app);
  } else {
    menuClick(app);
  }
}

void wheel(App& app, int button) {
  if (app.screenMode != 0) return;
  if (button == 4 && app.firstVisibleChannel > 0) {
    --app.firstVisibleChannel;
    compose(app, 0);
  } else if (button == 5 && app.firstVisibleChannel + 1 < app.song.channelCount()) {
    ++app.firstVisibleChannel;
    compose(app, 0);
  }
}

}  // namespace

int keyboardButton(SDLKey key) { return keyButton(key); }

bool keyboardShown(const App& app) {
  // The message stage switches to the keyboard in the pass its button was
  // clicked; a key in that same pass is already meant for it.
  return app.filenameKeyboardOpen && (app.screenMode == 1 || !app.song.channels.empty());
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
  if (app.helpOpen) return;
  if (!linesOpen(app)) movePointer(app);
  if (app.pass.sinceListMove >= LIST_REPEAT_MS) moveListCursor(app);
  if (app.pass.sinceVolumeKey >= VOLUME_REPEAT_MS) {
    if (app.seams.buttonHeld(BTN_VOLDOWN)) {
      volumeKey(app, -1);
      app.lastVolumeKey = app.pass.now;
    } else if (app.seams.buttonHeld(BTN_VOLUP)) {
      volumeKey(app, 1);
      app.lastVolumeKey = app.pass.now;
    }
  }
}

void handleButton(App& app, int button) { pressButton(app, button); }

void handleEvents(App& app) {
  SDL_Event event;
  while (app.seams.pollEvent(&event)) {
    if (helpEvent(app, event)) continue;
    bool check = true;
    switch (event.type) {
      case SDL_MOUSEMOTION:
        app.pointerX = app.mouseX = event.motion.x;
        app.pointerY = app.mouseY = event.motion.y;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == 1) leftPress(app);
        break;
      case SDL_MOUSEBUTTONUP:
        wheel(app, event.button.button);
        break;
      case SDL_JOYBUTTONDOWN:
        check = pressButton(app, event.jbutton.button);
        break;
      case SDL_KEYDOWN:
        check = keyDown(app, event.key.keysym);
        break;
      case SDL_QUIT:
        // Closing the window ends the program like the confirmed quit.
        app.running = false;
        break;
      default:
        break;
    }
    if (check) heldButtonCheck(app, &event);
  }
}

}  // namespace quorvel
