// The pattern grid: its top bar of buttons and tools, the channel rows
// (levels, mute boxes, step cells), the painting done while the left button
// is held, and what B, X, the volume keys and the wheel do on it.

#include "app/grid_screen.h"

#include <SDL.h>

#include "app/app.h"
#include "app/autosave.h"
#include "app/browser_panel.h"
#include "app/editing.h"
#include "app/help_screen.h"
#include "app/solo.h"
#include "app/transport.h"
#include "app/status.h"
#include "ui/layout.h"

namespace quorvel {

namespace {

constexpr uint32_t REARM_MS = 380;

enum class RowPart { None, Cell, Mute, Volume, Left, Right };

struct RowHit {
  RowPart part = RowPart::None;
  int32_t step = -1;
};

// What the pointer touches in grid row r.
RowHit hitRow(const App& app, int32_t r) {
  RowHit hit;
  if (pointerIn(app, clickArea(ControlId::VolumeLevel, 0, r))) {
    hit.part = RowPart::Volume;
  } else if (pointerIn(app, clickArea(ControlId::LeftLevel, 0, r))) {
    hit.part = RowPart::Left;
  } else if (pointerIn(app, clickArea(ControlId::RightLevel, 0, r))) {
    hit.part = RowPart::Right;
  } else if (pointerIn(app, clickArea(ControlId::MuteBox, 0, r))) {
    hit.part = RowPart::Mute;
  } else {
    // Neighbouring cell areas share their edge column: the left cell wins.
    hit.step = columnAt(ControlId::StepCells, r, app.pointer.x, app.pointer.y);
    if (hit.step >= 0) hit.part = RowPart::Cell;
  }
  return hit;
}

int32_t cellKind(const Song& song, const Transport& transport, int32_t c, int32_t s) {
  const Channel& channel = song.channels[static_cast<size_t>(c)];
  const int32_t p = transport.currentPattern;
  if (p < 0 || p >= static_cast<int32_t>(channel.patterns.size())) return 0;
  return channel.patterns[static_cast<size_t>(p)][s].kind;
}

void topBar(App& app) {
  const bool channels = app.song.channelCount() > 0;
  if (pointerIn(app, clickArea(ControlId::NewChannel))) {
    app.lines.sampleBrowser = !app.lines.sampleBrowser;
    resetMarquee(app);
    deselect(app);
  } else if (channels && pointerIn(app, clickArea(ControlId::DeleteChannel))) {
    app.lines.deleteSelector = !app.lines.deleteSelector;
    deselect(app);
  } else if (pointerIn(app, clickArea(ControlId::SaveSong))) {
    // Lines drawn before the keyboard in the message stage would keep it
    // from taking over the screen (drawn but deaf to clicks and START), and
    // a pending quit question would take the START meant for saving.
    if (channels) {
      app.lines.sampleBrowser = false;
      app.lines.deleteSelector = false;
      app.lines.songBrowser = false;
      app.lines.newSongQuestion = false;
      app.lines.copy = ChannelChoice::closed();
      app.lines.paste = ChannelChoice::closed();
      app.screens.quitPending = false;
    }
    app.screens.filenameKeyboard = !app.screens.filenameKeyboard;
    deselect(app);
    markRedraw(app, ScreenMode::Menu);
  } else if (pointerIn(app, clickArea(ControlId::LoadSong))) {
    app.lines.songBrowser = !app.lines.songBrowser;
    deselect(app);
  } else if (pointerIn(app, clickArea(ControlId::NewSong))) {
    app.lines.newSongQuestion = !app.lines.newSongQuestion;
    // The question could throw unsaved work away: it is written aside first.
    if (app.lines.newSongQuestion && DESKTOP_BUILD && unsavedChanges(app)) writeRecoveryNow(app);
    deselect(app);
  } else {
    const int32_t column = columnAt(ControlId::StepTools, 0, app.pointer.x, app.pointer.y);
    if (column >= 0) {
      selectTool(app, static_cast<StepTool>(static_cast<int32_t>(FIRST_PART_TOOL) + column));
      markRedraw(app, ScreenMode::Grid);
      deselect(app);
      return;
    }
    if (pointerIn(app, clickArea(ControlId::HeaderStrip))) {
      deselect(app);
      markRedraw(app, ScreenMode::Grid);
      app.screens.quitPending = false;
    }
  }
}

// The cell a click or a held button writes to; channel -1: none.
struct CellHit {
  int32_t channel = -1;
  int32_t step = -1;
};

// A press on a mute box mutes; on the desktop, with Shift, it solos.
void muteBoxPress(App& app, int32_t c) {
  if (DESKTOP_BUILD && (app.seams.modState() & KMOD_SHIFT) != 0) {
    if (toggleSolo(app.solo, app.audio, app.song, c)) markRedraw(app);
  } else {
    app.editor.toggleChannelMute(c);
  }
}

// Selects the level under the pointer for the volume keys: true when the
// part is one. A muted channel's levels take no clicks.
bool levelClick(App& app, int32_t c, RowPart part) {
  struct Level {
    RowPart part;
    int32_t LevelSelection::*which;
  };
  static constexpr Level LEVELS[] = {{RowPart::Volume, &LevelSelection::volume},
                                     {RowPart::Left, &LevelSelection::left},
                                     {RowPart::Right, &LevelSelection::right}};
  if (app.song.channels[static_cast<size_t>(c)].muted != 0) return false;
  for (const Level& level : LEVELS) {
    if (level.part != part) continue;
    deselect(app);
    app.levels.*level.which = c;
    markRedraw(app, ScreenMode::Grid);
    return true;
  }
  return false;
}

// A click on the rows: the first part that acts ends the scan; a row without
// a level or mute hit drops any level selection. Only B's form toggles mute
// boxes and writes cells.
CellHit rowsClick(App& app, bool bForm) {
  for (int32_t r = 0; r < GRID_ROWS; ++r) {
    const int32_t c = app.screens.firstVisibleChannel + r;
    if (c < 0 || c >= app.song.channelCount()) continue;
    const RowHit hit = hitRow(app, r);
    if (levelClick(app, c, hit.part)) return {};
    if (bForm && hit.part == RowPart::Mute) {
      muteBoxPress(app, c);
      deselect(app);
      markRedraw(app, ScreenMode::Grid);
      return {};
    }
    deselect(app);
    if (bForm && hit.part == RowPart::Cell) {
      if (app.painting.armed)
        app.painting.kind =
            toggleKind(app.editing.stepTool, cellKind(app.song, app.transport, c, hit.step));
      return {c, hit.step};
    }
  }
  return {};
}

void rearm(Painting& painting, PassTimes& times) {
  painting.lastArm = times.now;
  painting.armed = true;
}

// The mouse buttons held. SDL_GetMouseState tells how the button is now,
// which for a quick click is already up again: the event says how it was.
uint8_t heldMouseButtons(Painting& painting, PassTimes& times, Seams& seams,
                         const SDL_Event* event) {
  uint8_t buttons = seams.mouseButtons();
  const bool leftEvent = event &&
                         (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) &&
                         event->button.button == SDL_BUTTON_LEFT;
  if (!leftEvent) return buttons;
  if (event->type == SDL_MOUSEBUTTONDOWN) buttons |= SDL_BUTTON_LMASK;
  if (event->type == SDL_MOUSEBUTTONUP) {
    buttons &= static_cast<uint8_t>(~SDL_BUTTON_LMASK);
    if (painting.rearmOnRelease) rearm(painting, times);
  }
  return buttons;
}

// The held left button on the rows: a mute box toggles once a stroke, cells
// are painted with the stroke's kind.
CellHit rowsHeld(App& app) {
  for (int32_t r = 0; r < GRID_ROWS; ++r) {
    const int32_t c = app.screens.firstVisibleChannel + r;
    if (c < 0 || c >= app.song.channelCount()) continue;
    const RowHit hit = hitRow(app, r);
    if (hit.part == RowPart::Mute) {
      if (app.painting.armed) {
        muteBoxPress(app, c);
        deselect(app);
        markRedraw(app, ScreenMode::Grid);
      }
      return {};
    }
    if (hit.part == RowPart::Cell) {
      deselect(app);
      if (app.painting.armed)
        app.painting.kind =
            toggleKind(app.editing.stepTool, cellKind(app.song, app.transport, c, hit.step));
      return {c, hit.step};
    }
  }
  return {};
}

// The channel level the volume keys change, when one is selected: true then.
bool changeSelectedLevel(Editor& editor, const LevelSelection& levels, int32_t delta) {
  struct Level {
    int32_t LevelSelection::*which;
    Editor::Level level;
  };
  static constexpr Level LEVELS[] = {{&LevelSelection::volume, Editor::Level::Volume},
                                     {&LevelSelection::left, Editor::Level::Left},
                                     {&LevelSelection::right, Editor::Level::Right}};
  for (const Level& level : LEVELS) {
    const int32_t c = levels.*level.which;
    if (c == -1) continue;
    editor.changeLevel(c, level.level, delta);
    return true;
  }
  return false;
}

// Without a selected level: the offset tool's percentage, else the tempo.
void changeOffsetOrTempo(Editor& editor, int32_t delta) {
  Editing& editing = editor.editing;
  if (editing.stepTool == StepTool::Offset) {
    const int32_t p = editing.offsetPercent + delta;
    if (p >= 0 && p <= 100) editing.offsetPercent = p;
  } else if (delta < 0) {
    editor.tempoDown();
  } else {
    editor.tempoUp();
  }
}

}  // namespace

void gridClick(App& app, bool bForm) {
  topBar(app);
  if (DESKTOP_BUILD) {
    for (int32_t r = 0; r < GRID_ROWS; ++r)
      if (pointerIn(app, clickArea(ControlId::ChannelName, 0, r)))
        previewChannel(app, app.screens.firstVisibleChannel + r);
  }
  const CellHit cell = rowsClick(app, bForm);

  if (bForm && app.editing.stepTool == StepTool::Eraser) app.painting.kind = 0;

  if (app.song.channelCount() > 0 && pointerIn(app, clickArea(ControlId::Eraser))) {
    selectTool(app, StepTool::Eraser);
    deselect(app);
    app.painting.kind = 0;  // a drag that starts on the button erases
    markRedraw(app, ScreenMode::Grid);
  }

  if (cell.channel >= 0) {
    app.editor.writeStep(cell.channel, cell.step, app.painting.kind);
    markRedraw(app, ScreenMode::Grid);
  }
}

void heldButtonCheck(App& app, const SDL_Event* event) {
  const uint8_t buttons = heldMouseButtons(app.painting, app.pass, app.seams, event);
  if (buttons == 0 && app.pass.sinceArm >= REARM_MS) rearm(app.painting, app.pass);
  const bool leftHeld = (buttons & SDL_BUTTON_LMASK) != 0;
  if (helpClosingPressHeld(app.help, leftHeld)) return;
  // Nothing is painted under the browser's box, nor by a press that began
  // in it.
  if (browserPanelPressHeld(app, leftHeld) || browserPanelTakesClick(app)) return;
  if (app.screens.mode != ScreenMode::Grid || !leftHeld) return;

  const CellHit cell = rowsHeld(app);
  if (cell.channel >= 0) {
    app.editor.writeStep(cell.channel, cell.step, app.painting.kind);
    markRedraw(app, ScreenMode::Grid);
  }
  app.painting.armed = false;
}

bool gridShown(const App& app) { return app.screens.mode == ScreenMode::Grid; }
bool gridWithoutChannels(const App& app) { return app.song.channels.empty(); }
bool clipboardEmpty(const App& app) { return app.editing.clipboard.empty(); }

bool gridB(App& app) {
  gridClick(app, true);
  return true;
}

bool gridClickPress(App& app) {
  gridClick(app, false);
  return true;
}

bool gridNothingToPasteX(App& app) {
  setStatus(app, "Nothing to paste, buffer empty.");
  app.screens.quitPending = false;
  return true;
}

// Opening the paste line skips the held-button check.
bool gridOpenPasteX(App& app) {
  app.lines.paste = ChannelChoice::all();
  app.screens.quitPending = false;
  return false;
}

bool closeToGrid(App& app) {
  closeAll(app);
  markRedraw(app, ScreenMode::Grid);
  app.screens.quitPending = false;
  return true;
}

void gridVolumeKey(App& app, int32_t delta) {
  // A larger step is that many single ones, so each stops where its range
  // ends, as a held key would.
  const int32_t unit = delta < 0 ? -1 : 1;
  for (int32_t done = 0; done != delta; done += unit)
    if (!changeSelectedLevel(app.editor, app.levels, unit)) changeOffsetOrTempo(app.editor, unit);
  markRedraw(app);
}

void gridWheel(App& app, int button) {
  if (app.screens.mode != ScreenMode::Grid) return;
  if (button == 4 && app.screens.firstVisibleChannel > 0) {
    --app.screens.firstVisibleChannel;
    markRedraw(app, ScreenMode::Grid);
  } else if (button == 5 && app.screens.firstVisibleChannel + 1 < app.song.channelCount()) {
    ++app.screens.firstVisibleChannel;
    markRedraw(app, ScreenMode::Grid);
  }
}

int32_t channelRowAtPointer(const PointerState& pointer, const Screens& screens, const Song& song) {
  for (int32_t r = 0; r < GRID_ROWS; ++r) {
    const Area cells = clickArea(ControlId::StepCells, 0, r);
    const Area levels = clickArea(ControlId::VolumeLevel, 0, r);
    // From the top of the cells to the bottom of the level texts; rows
    // meet, so a row ends a pixel above the next one's cells.
    const int32_t bottom = std::min(levels.y1, cells.y0 + control(ControlId::StepCells).dy - 1);
    if (pointer.y < cells.y0 || pointer.y > bottom) continue;
    if (pointer.x < 0 || pointer.x >= SCREEN_WIDTH) return -1;
    const int32_t c = screens.firstVisibleChannel + r;
    return song.hasChannel(c) ? c : -1;
  }
  return -1;
}

}  // namespace quorvel
