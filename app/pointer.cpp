// Pointer regions of the pattern grid and the configuration panel, and the
// step painting done while the left button is held on the grid.

#include <SDL.h>

#include "app/app.h"
#include "app/commands.h"
#include "song/config.h"

namespace quorvel {

namespace {

constexpr int32_t GRID_ROWS = 9;
constexpr uint32_t REARM_MS = 380;
constexpr const char* CONFIG_PATH = "quorvel.conf";


enum class RowPart { None, Cell, Mute, Volume, Left, Right };

struct RowHit {
  RowPart part = RowPart::None;
  int32_t step = -1;
};

// What the pointer touches in grid row r.
RowHit hitRow(const App& app, int32_t r) {
  const int32_t cellTop = 48 + 20 * r;
  const int32_t lineTop = 60 + 20 * r;
  RowHit hit;
  if (pointerInside(app, 20, 60, lineTop, lineTop + 8)) {
    hit.part = RowPart::Volume;
  } else if (pointerInside(app, 68, 108, lineTop, lineTop + 8)) {
    hit.part = RowPart::Left;
  } else if (pointerInside(app, 116, 156, lineTop, lineTop + 8)) {
    hit.part = RowPart::Right;
  } else if (pointerInside(app, 4, 12, lineTop, lineTop + 8)) {
    hit.part = RowPart::Mute;
  } else {
    for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) {
      if (pointerInside(app, 84 + 15 * s, 94 + 15 * s, cellTop, cellTop + 10)) {
        hit.part = RowPart::Cell;
        hit.step = s;
        break;
      }
    }
  }
  return hit;
}

int32_t cellKind(const App& app, int32_t c, int32_t s) {
  const Channel& channel = app.song.channels[static_cast<size_t>(c)];
  const int32_t p = app.transport.currentPattern;
  if (p < 0 || p >= static_cast<int32_t>(channel.patterns.size())) return 0;
  return channel.patterns[static_cast<size_t>(p)][s].kind;
}

void selectLevel(App& app, int32_t* which, int32_t c) {
  deselect(app);
  *which = c;
  compose(app, 0);
}

void topBar(App& app) {
  const bool channels = app.song.channelCount() > 0;
  if (pointerInside(app, 1, 31, 22, 36)) {
    app.sampleBrowserOpen = !app.sampleBrowserOpen;
    resetMarquee(app);
    deselect(app);
  } else if (channels && pointerInside(app, 33, 63, 22, 36)) {
    app.deleteSelectorOpen = !app.deleteSelectorOpen;
    deselect(app);
  } else if (pointerInside(app, 65, 103, 22, 36)) {
    // Lines drawn before the keyboard in the message stage would keep it
    // from taking over the screen (drawn but deaf to clicks and START), and
    // a pending quit question would take the START meant for saving.
    if (channels) {
      app.sampleBrowserOpen = false;
      app.deleteSelectorOpen = false;
      app.songBrowserOpen = false;
      app.newSongQuestion = false;
      app.copySelector = 0;
      app.pasteSelector = 0;
      app.quitPending = false;
    }
    app.filenameKeyboardOpen = !app.filenameKeyboardOpen;
    deselect(app);
    compose(app, 1);
  } else if (pointerInside(app, 105, 143, 22, 36)) {
    app.songBrowserOpen = !app.songBrowserOpen;
    deselect(app);
  } else if (pointerInside(app, 251, 313, 22, 36)) {
    app.newSongQuestion = !app.newSongQuestion;
    deselect(app);
  } else {
    for (int32_t tool = 1; tool <= 4; ++tool) {
      const int32_t x0 = 162 + 18 * (tool - 1);
      if (pointerInside(app, x0, x0 + 15, 22, 37)) {
        selectTool(app, tool);
        compose(app, 0);
        deselect(app);
        return;
      }
    }
    if (pointerInside(app, 0, 320, 0, 20)) {
      deselect(app);
      compose(app, 0);
      app.quitPending = false;
    }
  }
}

}  // namespace

void gridClick(App& app, bool bForm) {
  topBar(app);

  // Rows: the first part that acts ends the scan; a row without a level or
  // mute hit drops any level selection.
  int32_t cellChannel = -1;
  int32_t cellStep = -1;
  for (int32_t r = 0; r < GRID_ROWS; ++r) {
    const int32_t c = app.firstVisibleChannel + r;
    if (c < 0 || c >= app.song.channelCount()) continue;
    const bool muted = app.song.channels[static_cast<size_t>(c)].muted != 0;
    const RowHit hit = hitRow(app, r);
    if (!muted && hit.part == RowPart::Volume) {
      selectLevel(app, &app.adjustVolume, c);
      break;
    }
    if (!muted && hit.part == RowPart::Left) {
      selectLevel(app, &app.adjustLeft, c);
      break;
    }
    if (!muted && hit.part == RowPart::Right) {
      selectLevel(app, &app.adjustRight, c);
      break;
    }
    if (bForm && hit.part == RowPart::Mute) {
      toggleChannelMute(app, c);
      deselect(app);
      compose(app, 0);
      break;
    }
    deselect(app);
    if (bForm && hit.part == RowPart::Cell) {
      cellChannel = c;
      cellStep = hit.step;
      if (app.paintArmed) app.paintKind = toggleKind(app.stepTool, cellKind(app, c, hit.step));
      break;
    }
  }

  if (bForm && app.stepTool == -1) app.paintKind = 0;

  if (app.song.channelCount() > 0 && pointerInside(app, 56, 80, 39, 47)) {
    selectTool(app, -1);
    deselect(app);
    app.paintKind = 0;  // a drag that starts on the button erases
    compose(app, 0);
  }

  if (bForm && cellChannel >= 0) {
    writeStep(app, cellChannel, cellStep, app.paintKind);
    compose(app, 0);
  }
}

void heldButtonCheck(App& app, const SDL_Event* event) {
  uint8_t buttons = app.seams.mouseButtons();
  // SDL_GetMouseState tells how the button is now, which for a quick click is
  // already up again: the event says how it was.
  const bool leftEvent = event &&
                         (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) &&
                         event->button.button == SDL_BUTTON_LEFT;
  if (leftEvent) {
    if (event->type == SDL_MOUSEBUTTONDOWN) buttons |= SDL_BUTTON_LMASK;
    if (event->type == SDL_MOUSEBUTTONUP) {
      buttons &= static_cast<uint8_t>(~SDL_BUTTON_LMASK);
      if (app.rearmOnRelease) {
        app.lastArm = app.pass.now;
        app.paintArmed = true;
      }
    }
  }
  if (buttons == 0 && app.pass.sinceArm >= REARM_MS) {
    app.lastArm = app.pass.now;
    app.paintArmed = true;
  }
  if (app.pressClosedHelp) {
    // The press that closed the help screen is not a stroke.
    if ((buttons & SDL_BUTTON_LMASK) != 0) return;
    app.pressClosedHelp = false;
  }
  if (app.screenMode != 0 || (buttons & SDL_BUTTON_LMASK) == 0) return;

  int32_t cellChannel = -1;
  int32_t cellStep = -1;
  for (int32_t r = 0; r < GRID_ROWS; ++r) {
    const int32_t c = app.firstVisibleChannel + r;
    if (c < 0 || c >= app.song.channelCount()) continue;
    const RowHit hit = hitRow(app, r);
    if (hit.part == RowPart::Mute) {
      if (app.paintArmed) {
        toggleChannelMute(app, c);
        deselect(app);
        compose(app, 0);
      }
      break;
    }
    if (hit.part == RowPart::Cell) {
      deselect(app);
      if (app.paintArmed) app.paintKind = toggleKind(app.stepTool, cellKind(app, c, hit.step));
      cellChannel = c;
      cellStep = hit.step;
      break;
    }
  }
  if (cellChannel >= 0) {
    writeStep(app, cellChannel, cellStep, app.paintKind);
    compose(app, 0);
  }
  app.paintArmed = false;
}

void menuClick(App& app) {
  app.configRow = -1;
  for (int32_t i = 0; i < 7; ++i) {
    if (!pointerInside(app, 210, 310, 114 + 16 * i, 126 + 16 * i)) continue;
    app.configRow = i;
    switch (i) {
      case 2:
        app.transport.loopPattern = !app.transport.loopPattern;
        app.transport.loopSong = false;
        app.configRow = -1;
        break;
      case 3:
        app.transport.loopSong = !app.transport.loopSong;
        app.transport.loopPattern = false;
        app.configRow = -1;
        break;
      case 4:
        app.settings.softClipping = app.settings.softClipping == 1 ? 0 : 1;
        app.audio.softClipping.store(app.settings.softClipping);
        app.configRow = -1;
        break;
      case 5:
        if (!app.song.channels.empty()) toggleMuteAll(app);
        app.configRow = -1;
        break;
      case 6:
        app.configRow = -1;
        break;
      default:
        break;  // rows 0 and 1: selected for the volume keys
    }
    break;
  }
  compose(app, 1);

  if (pointerInside(app, 210, 255, 210, 222)) {
    nextRandomTarget(app);
    compose(app, 1);
  } else if (pointerInside(app, 258, 270, 210, 222)) {
    nextRandomKind(app);
    compose(app, 1);
  } else if (pointerInside(app, 273, 310, 210, 222)) {
    randomizePattern(app);
    app.configRow = -1;
    app.screenMode = 0;
    compose(app, 0);
  }

  if (pointerInside(app, 2, 147, 229, 241)) {
    if (writeConfig(CONFIG_PATH, app.settings))
      setStatus(app, "Configuration saved!");
    else
      setStatus(app, "Error while saving configuration.");
    app.screenMode = 0;
    compose(app, 0);
  }
}

}  // namespace quorvel
