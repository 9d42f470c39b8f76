// The filename keyboard over the menu panel: its on-screen keys, the desktop
// keys that type on it, and what B, X and clicks do while it is up. START
// saves (dialogs.cpp).
#include "app/filename_keyboard.h"

#include <cstring>
#include <string>

#include "app/app.h"
#include "app/open_lines.h"
#include "app/status.h"
#include "ui/glyphs.h"
#include "ui/layout.h"

namespace quorvel {

namespace {

// The keys' letters, row after row as the keyboard draws them.
constexpr char KEYBOARD_ALPHABET[] = "abcdefghijklmnopqrstuvwxyz-_. 0123456789";
static_assert(sizeof KEYBOARD_ALPHABET - 1 == control(ControlId::KeysTop).columns +
                                                  control(ControlId::KeysMiddle).columns +
                                                  control(ControlId::KeysBottom).columns);

// The key under the pointer (its index in KEYBOARD_ALPHABET), or -1.
int32_t keyAtPointer(const PointerState& pointer) {
  int32_t first = 0;
  for (ControlId keys : {ControlId::KeysTop, ControlId::KeysMiddle, ControlId::KeysBottom}) {
    const int32_t column = columnAt(keys, 0, pointer.x, pointer.y);
    if (column >= 0) return first + column;
    first += control(keys).columns;
  }
  return -1;
}

// The overwrite question was about the name as it was: once the name
// changes, a START must ask again about the new one instead of writing over
// a file nobody was asked about.
void nameChanged(OpenLines& lines, Song& song, const std::string& before) {
  if (lines.overwrite == OpenLines::Overwrite::Asked && song.songName != before)
    lines.overwrite = OpenLines::Overwrite::None;
}

// Without a character from SDL, the keys that name one.
char namedCharacter(SDLKey sym) {
  struct Keys {
    SDLKey first, last;
    char firstCharacter;
  };
  static constexpr Keys NAMED[] = {
      {SDLK_a, SDLK_z, 'a'},
      {SDLK_0, SDLK_9, '0'},
      {SDLK_MINUS, SDLK_MINUS, '-'},
      {SDLK_PERIOD, SDLK_PERIOD, '.'},
      {SDLK_SPACE, SDLK_SPACE, ' '},
      {SDLK_UNDERSCORE, SDLK_UNDERSCORE, '_'},
      {SDLK_KP0, SDLK_KP9, '0'},
      {SDLK_KP_PERIOD, SDLK_KP_PERIOD, '.'},
      {SDLK_KP_MINUS, SDLK_KP_MINUS, '-'},
  };
  for (const Keys& k : NAMED)
    if (sym >= k.first && sym <= k.last)
      return static_cast<char>(k.firstCharacter + (sym - k.first));
  return 0;
}

// Return saves, Escape goes back and the arrows move the pointer as ever
// while the keyboard is up; a letter key that is also a button only types.
bool passesToItsButton(SDLKey sym) {
  return sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_ESCAPE || sym == SDLK_UP ||
         sym == SDLK_DOWN || sym == SDLK_LEFT || sym == SDLK_RIGHT;
}

}  // namespace

void keyboardClick(App& app) {
  // Any click edits the name as it stands; one on the name does only that.
  const bool wasSelected = app.screens.nameSelected;
  app.screens.nameSelected = false;
  if (wasSelected &&
      pointerIn(app, filenameArea(static_cast<int32_t>(textChars(app.song.songName))))) {
    markRedraw(app, ScreenMode::Menu);
    return;
  }
  const int32_t key = keyAtPointer(app.pointer);
  std::string& name = app.song.songName;
  const std::string before = name;
  if (key >= 0) {
    name.push_back(KEYBOARD_ALPHABET[key]);
  } else if (pointerIn(app, clickArea(ControlId::Backspace))) {
    if (!name.empty()) name.resize(fitChars(name, textChars(name) - 1));
  } else if (pointerIn(app, clickArea(ControlId::ClearName))) {
    name.clear();
  } else if (pointerIn(app, lastLoadedArea(lastLoadedLabelChars(
                                app.song.loadedOnce, textChars(app.song.lastLoadedName))))) {
    // Before the first load this region is empty.
    name = app.song.lastLoadedName;
  }
  nameChanged(app.lines, app.song, before);
  markRedraw(app, ScreenMode::Menu);
}

void typeOnKeyboard(App& app, char c) {
  const std::string before = app.song.songName;
  app.song.songName.push_back(c);
  nameChanged(app.lines, app.song, before);
  markRedraw(app, ScreenMode::Menu);
}

void eraseOnKeyboard(App& app) {
  const std::string before = app.song.songName;
  std::string& name = app.song.songName;
  if (!name.empty()) name.resize(fitChars(name, textChars(name) - 1));
  nameChanged(app.lines, app.song, before);
  markRedraw(app, ScreenMode::Menu);
}

bool keyboardShown(const App& app) {
  // The message stage switches to the keyboard in the pass its button was
  // clicked; a key in that same pass is already meant for it.
  return app.screens.filenameKeyboard &&
         (app.screens.mode == ScreenMode::Menu || !app.song.channels.empty());
}

char typedCharacter(const SDL_keysym& key) {
  int c = key.unicode < 0x80 ? key.unicode : 0;
  if (c == 0) c = static_cast<unsigned char>(namedCharacter(key.sym));
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c == 0 || !std::strchr(KEYBOARD_ALPHABET, c)) return 0;
  return static_cast<char>(c);
}

bool keyboardAsked(const App& app) { return app.screens.filenameKeyboard; }

bool keyboardOverMenu(const App& app) {
  return app.screens.filenameKeyboard && app.screens.mode == ScreenMode::Menu;
}

bool keyboardB(App& app) {
  keyboardClick(app);
  return true;
}

void bringUpKeyboard(App& app) {
  if (app.song.channels.empty()) {
    app.screens.filenameKeyboard = false;
    markRedraw(app, ScreenMode::Grid);
  } else {
    app.screens.mode = ScreenMode::Menu;
    hideStatus(app);
    if (DESKTOP_BUILD) {
      // The desktop proposes the name the song was last saved or loaded
      // under, selected, so that typing a new one replaces it.
      if (!app.titleName.empty()) app.song.songName = app.titleName;
      app.screens.nameSelected = !app.song.songName.empty();
    }
  }
}

int keyboardKey(App& app, const SDL_keysym& key) {
  if (const char c = typedCharacter(key)) {
    if (app.screens.nameSelected) {
      const std::string before = app.song.songName;
      app.song.songName.clear();
      nameChanged(app.lines, app.song, before);
    }
    app.screens.nameSelected = false;
    typeOnKeyboard(app, c);
    return -1;
  }
  if (key.sym == SDLK_BACKSPACE) {
    app.screens.nameSelected = false;
    eraseOnKeyboard(app);
    return -1;
  }
  if (!passesToItsButton(key.sym)) return -1;
  return key.sym == SDLK_KP_ENTER ? BTN_START : keyboardButton(key.sym);
}

}  // namespace quorvel
