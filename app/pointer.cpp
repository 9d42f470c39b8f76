// Pointer regions of the pattern grid and the configuration panel, and the
// step painting done while the left button is held on the grid.

#include <SDL.h>

#include "app/app.h"
#include "app/commands.h"
#include "song/config.h"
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
    hit.step = columnAt(ControlId::StepCells, r, app.pointerX, app.pointerY);
    if (hit.step >= 0) hit.part = RowPart::Cell;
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
  if (pointerIn(app, clickArea(ControlId::NewChannel))) {
    app.sampleBrowserOpen = !app.sampleBrowserOpen;
    resetMarquee(app);
    deselect(app);
  } else if (channels && pointerIn(app, clickArea(ControlId::DeleteChannel))) {
    app.deleteSelectorOpen = !app.deleteSelectorOpen;
    deselect(app);
  } else if (pointerIn(app, clickArea(ControlId::SaveSong))) {
    app.filenameKeyboardOpen = !app.filenameKeyboardOpen;
    deselect(app);
    compose(app, 1);
  } else if (pointerIn(app, clickArea(ControlId::LoadSong))) {
    app.songBrowserOpen = !app.songBrowserOpen;
    deselect(app);
  } else if (pointerIn(app, clickArea(ControlId::NewSong))) {
    app.newSongQuestion = !app.newSongQuestion;
    deselect(app);
  } else {
    const int32_t column = columnAt(ControlId::StepTools, 0, app.pointerX, app.pointerY);
    if (column >= 0) {
      selectTool(app, static_cast<StepTool>(static_cast<int32_t>(FIRST_PART_TOOL) + column));
      compose(app, 0);
      deselect(app);
      return;
    }
    if (pointerIn(app, clickArea(ControlId::HeaderStrip))) {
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

  if (bForm && app.stepTool == StepTool::Eraser) app.paintKind = 0;

  if (app.song.channelCount() > 0 && pointerIn(app, clickArea(ControlId::Eraser))) {
    selectTool(app, StepTool::Eraser);
    deselect(app);
    app.paintKind = 0;  // a drag that starts on the button erases
    compose(app, 0);
  }

  if (bForm && cellChannel >= 0) {
    writeStep(app, cellChannel, cellStep, app.paintKind);
    compose(app, 0);
  }
}

void heldButtonCheck(App& app) {
  const uint8_t buttons = app.seams.mouseButtons();
  if (buttons == 0 && app.pass.sinceArm >= REARM_MS) {
    app.lastArm = app.pass.now;
    app.paintArmed = true;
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
  for (int32_t i = 0; i <= control(ControlId::ConfigRows).rows; ++i) {
    // The randomizer's row comes after the six setting rows.
    const Area row = i < control(ControlId::ConfigRows).rows ? clickArea(ControlId::ConfigRows, 0, i)
                                                             : clickArea(ControlId::RandomizeRow);
    if (!pointerIn(app, row)) continue;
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

  if (pointerIn(app, clickArea(ControlId::RandomTarget))) {
    nextRandomTarget(app);
    compose(app, 1);
  } else if (pointerIn(app, clickArea(ControlId::RandomKind))) {
    nextRandomKind(app);
    compose(app, 1);
  } else if (pointerIn(app, clickArea(ControlId::Randomize))) {
    randomizePattern(app);
    app.configRow = -1;
    app.screenMode = 0;
    compose(app, 0);
  }

  if (pointerIn(app, clickArea(ControlId::SaveConfiguration))) {
    if (writeConfig(CONFIG_FILE, app.settings))
      setStatus(app, "Configuration saved!");
    else
      setStatus(app, "Error while saving configuration.");
    app.screenMode = 0;
    compose(app, 0);
  }
}

}  // namespace quorvel
