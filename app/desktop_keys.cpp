// Desktop keys and gestures beyond the handheld's buttons: the keys that act
// whatever L and R change, the growing steps of a held volume key, and the
// number typed for a value after a double click on it.
#include "app/desktop_keys.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "app/app.h"
#include "app/browser_panel.h"
#include "app/solo.h"
#include "app/transport.h"
#include "app/grid_screen.h"

namespace quorvel {

namespace {

constexpr int32_t DOUBLE_CLICK_SLACK = 3;  // pixels the pointer may move
constexpr uint32_t FAST_AFTER_MS = 600;
constexpr int32_t SHIFT_STEP = 10;
constexpr uint32_t LET_GO_SLACK_MS = 50;
// The steps a held volume key makes, one per repeat: each lasts
// FAST_AFTER_MS before the next, larger one, and the last stays.
constexpr int32_t HELD_STEPS[] = {1, 4, 16};

bool ctrl(const SDL_keysym& key) { return (key.mod & KMOD_CTRL) != 0; }

int32_t digitOf(SDLKey sym) {
  if (sym >= SDLK_0 && sym <= SDLK_9) return sym - SDLK_0;
  if (sym >= SDLK_KP0 && sym <= SDLK_KP9) return sym - SDLK_KP0;
  return -1;
}

// The value an entry sets, from its digits; -1 for none typed.
int64_t typedValue(const NumberEntry& e) {
  if (e.length == 0) return -1;
  return std::strtoll(e.digits, nullptr, 10);
}

void commitEntry(Editor& editor, const NumberEntry& e) {
  const int64_t value = typedValue(e);
  if (value < 0) return;
  switch (e.target) {
    case EntryTarget::Tempo: editor.setTempo(value); break;
    case EntryTarget::Volume: editor.setLevel(e.channel, Editor::Level::Volume, value); break;
    case EntryTarget::Left: editor.setLevel(e.channel, Editor::Level::Left, value); break;
    case EntryTarget::Right: editor.setLevel(e.channel, Editor::Level::Right, value); break;
  }
}

// The level under the pointer on the grid rows: its channel and which.
bool levelAtPointer(const App& app, int32_t* channel, EntryTarget* target) {
  static constexpr struct {
    ControlId id;
    EntryTarget target;
  } LEVELS[] = {{ControlId::VolumeLevel, EntryTarget::Volume},
                {ControlId::LeftLevel, EntryTarget::Left},
                {ControlId::RightLevel, EntryTarget::Right}};
  for (int32_t r = 0; r < GRID_ROWS; ++r) {
    const int32_t c = app.screens.firstVisibleChannel + r;
    if (!app.song.hasChannel(c)) continue;
    for (const auto& level : LEVELS) {
      if (!pointerIn(app, clickArea(level.id, 0, r))) continue;
      *channel = c;
      *target = level.target;
      return true;
    }
  }
  return false;
}

void openEntry(App& app, EntryTarget target, int32_t channel) {
  app.entry = NumberEntry{};
  app.entry.open = true;
  app.entry.target = target;
  app.entry.channel = channel;
  markRedraw(app);
}

}  // namespace

bool directKey(App& app, const SDL_keysym& key) {
  // The sample browser pages and jumps with these keys itself.
  if (app.lines.sampleBrowser) return false;
  // Where "[" and "]" need another key held (AltGr), the character tells.
  SDLKey sym = key.sym;
  if (key.unicode == '[') sym = SDLK_LEFTBRACKET;
  if (key.unicode == ']') sym = SDLK_RIGHTBRACKET;
  switch (sym) {
    case SDLK_PAGEUP:
      if (ctrl(key)) {
        app.editor.shortenSong();
      } else {
        app.editor.previousPattern();
      }
      break;
    case SDLK_PAGEDOWN:
      if (ctrl(key)) {
        appendPattern(app);
      } else {
        nextPattern(app);
      }
      break;
    case SDLK_LEFTBRACKET: app.editor.linesPerBeatDown(); break;
    case SDLK_RIGHTBRACKET: app.editor.linesPerBeatUp(); break;
    case SDLK_s: {
      if (ctrl(key) || app.screens.mode != ScreenMode::Grid) return false;
      const int32_t c = channelRowAtPointer(app.pointer, app.screens, app.song);
      if (c >= 0 && toggleSolo(app.solo, app.audio, app.song, c)) markRedraw(app);
      return true;
    }
    default: return false;
  }
  markRedraw(app);
  return true;
}

int32_t volumeStep(PassTimes& times, Repeats& repeat, Seams& seams, uint32_t repeatMs) {
  if (!DESKTOP_BUILD) return 1;
  // A repeat this late means the key was let go in between (a press whose
  // event has not been read yet): a new hold.
  if (times.sinceVolumeKey > repeatMs + LET_GO_SLACK_MS) volumeKeyPressed(times, repeat);
  if ((seams.modState() & KMOD_SHIFT) != 0) return SHIFT_STEP;
  const uint32_t held = times.now - repeat.volumeHeldSince;
  const size_t stage = std::min<size_t>(held / FAST_AFTER_MS, std::size(HELD_STEPS) - 1);
  return HELD_STEPS[stage];
}

void volumeKeyPressed(PassTimes& times, Repeats& repeat) { repeat.volumeHeldSince = times.now; }

bool noteDoubleClick(LastClick& lastClick, PassTimes& times, PointerState& pointer) {
  LastClick& last = lastClick;
  const bool doubled = last.valid && times.now - last.at <= DOUBLE_CLICK_MS &&
                       std::abs(pointer.x - last.x) <= DOUBLE_CLICK_SLACK &&
                       std::abs(pointer.y - last.y) <= DOUBLE_CLICK_SLACK;
  // A third click starts a new pair.
  last = doubled ? LastClick{} : LastClick{true, times.now, pointer.x, pointer.y};
  return doubled;
}

void openEntryAtPointer(App& app) {
  if (app.screens.mode != ScreenMode::Grid) return;
  int32_t c = -1;
  EntryTarget target = EntryTarget::Tempo;
  if (levelAtPointer(app, &c, &target)) {
    // A muted channel's levels take no clicks, and no typing either.
    if (app.song.channels[static_cast<size_t>(c)].muted == 0) openEntry(app, target, c);
  } else if (pointerIn(app, tempoClickArea(makeView(app)))) {
    openEntry(app, EntryTarget::Tempo, -1);
  }
}

void closeNumberEntry(App& app) {
  if (!app.entry.open) return;
  app.entry = NumberEntry{};
  markRedraw(app);
}

bool numberEntryKey(App& app, const SDL_keysym& key) {
  NumberEntry& e = app.entry;
  if (!e.open) return false;
  const int32_t digit = digitOf(key.sym);
  if (digit >= 0) {
    if (e.length < NumberEntry::MAX_DIGITS) {
      e.digits[e.length++] = static_cast<char>('0' + digit);
      e.digits[e.length] = '\0';
    }
  } else if (key.sym == SDLK_BACKSPACE) {
    if (e.length > 0) e.digits[--e.length] = '\0';
  } else if (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) {
    commitEntry(app.editor, app.entry);
    e = NumberEntry{};
  } else if (key.sym == SDLK_ESCAPE) {
    e = NumberEntry{};
  } else {
    return true;  // any other key waits until the number is set or dropped
  }
  markRedraw(app);
  return true;
}

}  // namespace quorvel
