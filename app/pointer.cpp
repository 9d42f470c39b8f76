// Pointer regions of the pattern grid and the configuration panel, and the
// step painting done while the left button is held on the grid.

#include <SDL.h>

#include "app/app.h"
#include "app/commands.h"
#include "song/config.h"
#include "ui/layout.h"

namespace quorvel {

namespace {

// Milliseconds since the last arming before a pass with no button down may arm painting again.
constexpr uint32_t REARM_MS = 380;

enum class RowPart { None, Cell, Mute, Volume, Left, Right };

// A step of 0 or more goes with Cell; for the other parts it stays negative.
struct RowHit {
  RowPart part = RowPart::None;
  int32_t step = -1;
};

// What the pointer touches in grid row r.
RowHit hitRow(const App& app, int32_t r) {
  // The areas are tried in a fixed order and the first match wins: the three levels, then the mute
  // box, then the step cells.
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

int32_t cellKind(const App& app, int32_t c, int32_t s) {
  const Channel& channel = app.song.channels[static_cast<size_t>(c)];
  const int32_t p = app.transport.currentPattern;
  // A channel may lack the current pattern; its cells then read as kind 0, the same value the
  // eraser paints.
  if (p < 0 || p >= static_cast<int32_t>(channel.patterns.size())) return 0;
  return channel.patterns[static_cast<size_t>(p)][s].kind;
}

void selectLevel(App& app, int32_t* which, int32_t c) {
  // Deselecting comes first, since it would otherwise drop the level chosen on the next line.
  deselect(app);
  *which = c;
  compose(app, ScreenMode::Grid);
}

// At most one button acts per click. The delete button and its area count only while the song has
// channels.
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
    compose(app, ScreenMode::Menu);
  } else if (pointerIn(app, clickArea(ControlId::LoadSong))) {
    app.lines.songBrowser = !app.lines.songBrowser;
    deselect(app);
  } else if (pointerIn(app, clickArea(ControlId::NewSong))) {
    app.lines.newSongQuestion = !app.lines.newSongQuestion;
    deselect(app);
  } else {
    const int32_t column = columnAt(ControlId::StepTools, 0, app.pointer.x, app.pointer.y);
    if (column >= 0) {
      // Columns count from the first part tool, so column 2 selects the tool two places after
      // FIRST_PART_TOOL.
      selectTool(app, static_cast<StepTool>(static_cast<int32_t>(FIRST_PART_TOOL) + column));
      compose(app, ScreenMode::Grid);
      deselect(app);
      return;
    }
    // Tested last, so a click on one of the buttons or tools is not taken for a click on the bare
    // strip.
    if (pointerIn(app, clickArea(ControlId::HeaderStrip))) {
      deselect(app);
      compose(app, ScreenMode::Grid);
      app.screens.quitPending = false;
    }
  }
}

}  // namespace

// Level selection works in both forms of the click; mutes and step cells act only when bForm is
// set.
void gridClick(App& app, bool bForm) {
  topBar(app);

  // Rows: the first part that acts ends the scan; a row without a level or
  // mute hit drops any level selection.
  int32_t cellChannel = -1;
  int32_t cellStep = -1;
  for (int32_t r = 0; r < GRID_ROWS; ++r) {
    const int32_t c = app.screens.firstVisibleChannel + r;
    // Rows without a channel are skipped: with 3 channels and first visible channel 1, rows 0 and
    // 1 show channels 1 and 2 and the rest do nothing.
    if (c < 0 || c >= app.song.channelCount()) continue;
    const bool muted = app.song.channels[static_cast<size_t>(c)].muted != 0;
    const RowHit hit = hitRow(app, r);
    // A muted channel's levels cannot be selected; such a hit falls through to the deselect below.
    if (!muted && hit.part == RowPart::Volume) {
      selectLevel(app, &app.levels.volume, c);
      break;
    }
    if (!muted && hit.part == RowPart::Left) {
      selectLevel(app, &app.levels.left, c);
      break;
    }
    if (!muted && hit.part == RowPart::Right) {
      selectLevel(app, &app.levels.right, c);
      break;
    }
    if (bForm && hit.part == RowPart::Mute) {
      toggleChannelMute(app, c);
      deselect(app);
      compose(app, ScreenMode::Grid);
      break;
    }
    // The scan goes on after this, so a level hit in a later row can still make a new selection.
    deselect(app);
    if (bForm && hit.part == RowPart::Cell) {
      cellChannel = c;
      cellStep = hit.step;
      // The kind is chosen from the cell's present content when painting is armed; otherwise the
      // kind of the running stroke is kept.
      if (app.painting.armed)
        app.painting.kind = toggleKind(app.editing.stepTool, cellKind(app, c, hit.step));
      break;
    }
  }

  // This overrides the kind chosen in the scan, so the eraser writes 0 whatever the cell held.
  if (bForm && app.editing.stepTool == StepTool::Eraser) app.painting.kind = 0;

  if (app.song.channelCount() > 0 && pointerIn(app, clickArea(ControlId::Eraser))) {
    selectTool(app, StepTool::Eraser);
    deselect(app);
    app.painting.kind = 0;  // a drag that starts on the button erases
    compose(app, ScreenMode::Grid);
  }

  // The write waits until the tool and kind are settled above.
  if (bForm && cellChannel >= 0) {
    writeStep(app, cellChannel, cellStep, app.painting.kind);
    compose(app, ScreenMode::Grid);
  }
}

// Arming splits the held button into strokes: the first pass of a stroke chooses the kind and
// disarms, and later passes paint that same kind until a release or the timeout arms again.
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
      // The bit is cleared even if the polled state still shows the button down, so a release
      // event never paints.
      buttons &= static_cast<uint8_t>(~SDL_BUTTON_LMASK);
      if (app.painting.rearmOnRelease) {
        app.painting.lastArm = app.pass.now;
        app.painting.armed = true;
      }
    }
  }
  // The timed way to arm, for when no release event did it: 379 ms is too early, 380 is enough.
  if (buttons == 0 && app.pass.sinceArm >= REARM_MS) {
    app.painting.lastArm = app.pass.now;
    app.painting.armed = true;
  }
  if (app.help.pressClosedIt) {
    // The press that closed the help screen is not a stroke.
    if ((buttons & SDL_BUTTON_LMASK) != 0) return;
    // The flag falls at the first pass with the left button up, so the whole closing press is
    // ignored, however long it is held.
    app.help.pressClosedIt = false;
  }
  if (app.screens.mode != ScreenMode::Grid || (buttons & SDL_BUTTON_LMASK) == 0) return;

  int32_t cellChannel = -1;
  int32_t cellStep = -1;
  for (int32_t r = 0; r < GRID_ROWS; ++r) {
    const int32_t c = app.screens.firstVisibleChannel + r;
    if (c < 0 || c >= app.song.channelCount()) continue;
    const RowHit hit = hitRow(app, r);
    if (hit.part == RowPart::Mute) {
      // A held button stays on the box over many passes; without this test the mute would flip in
      // each of them.
      if (app.painting.armed) {
        toggleChannelMute(app, c);
        deselect(app);
        compose(app, ScreenMode::Grid);
      }
      break;
    }
    if (hit.part == RowPart::Cell) {
      deselect(app);
      // Only the first cell decides: cells crossed later get its kind rather than being toggled
      // one by one.
      if (app.painting.armed)
        app.painting.kind = toggleKind(app.editing.stepTool, cellKind(app, c, hit.step));
      cellChannel = c;
      cellStep = hit.step;
      break;
    }
  }
  if (cellChannel >= 0) {
    writeStep(app, cellChannel, cellStep, app.painting.kind);
    compose(app, ScreenMode::Grid);
  }
  // Disarmed even when no cell was hit. A drag that begins on the eraser button therefore reaches
  // the cells with the kind 0 that gridClick set.
  app.painting.armed = false;
}

void menuClick(App& app) {
  // A click outside the rows leaves no row selected, because the reset comes before the scan.
  app.screens.configRow = -1;
  // The bound is inclusive to take in one extra row: with six setting rows, i = 6 is the
  // randomizer's.
  for (int32_t i = 0; i <= control(ControlId::ConfigRows).rows; ++i) {
    // The randomizer's row comes after the six setting rows.
    const Area row = i < control(ControlId::ConfigRows).rows
                         ? clickArea(ControlId::ConfigRows, 0, i)
                         : clickArea(ControlId::RandomizeRow);
    if (!pointerIn(app, row)) continue;
    app.screens.configRow = i;
    switch (i) {
      case 2:
        // The two loops exclude each other: with the song loop on, a click here switches the
        // pattern loop on and the song loop off. Both may be off.
        app.transport.loopPattern = !app.transport.loopPattern;
        app.transport.loopSong = false;
        app.screens.configRow = -1;
        break;
      case 3:
        app.transport.loopSong = !app.transport.loopSong;
        app.transport.loopPattern = false;
        app.screens.configRow = -1;
        break;
      case 4:
        // A value other than 1 counts as off and becomes 1.
        app.settings.softClipping = app.settings.softClipping == 1 ? 0 : 1;
        // The audio side has its own copy, which must follow the setting for the change to be
        // heard.
        app.audio.softClipping.store(app.settings.softClipping);
        app.screens.configRow = -1;
        break;
      case 5:
        if (!app.song.channels.empty()) toggleMuteAll(app);
        app.screens.configRow = -1;
        break;
      // The row itself does nothing; its buttons are tested after the scan.
      case 6: app.screens.configRow = -1; break;
      default: break;  // rows 0 and 1: selected for the volume keys
    }
    break;
  }
  compose(app, ScreenMode::Menu);

  if (pointerIn(app, clickArea(ControlId::RandomTarget))) {
    nextRandomTarget(app);
    compose(app, ScreenMode::Menu);
  } else if (pointerIn(app, clickArea(ControlId::RandomKind))) {
    nextRandomKind(app);
    compose(app, ScreenMode::Menu);
  } else if (pointerIn(app, clickArea(ControlId::Randomize))) {
    randomizePattern(app);
    app.screens.configRow = -1;
    // compose is given the mode but the held-button check reads screens.mode, so both are set to
    // the grid.
    app.screens.mode = ScreenMode::Grid;
    compose(app, ScreenMode::Grid);
  }

  if (pointerIn(app, clickArea(ControlId::SaveConfiguration))) {
    // The loop switches live in app.transport and are not among the settings passed here.
    if (writeConfig(CONFIG_FILE, app.settings))
      setStatus(app, "Configuration saved!");
    else
      setStatus(app, "Error while saving configuration.");
    // The grid returns after a failure too, with the status telling the outcome.
    app.screens.mode = ScreenMode::Grid;
    compose(app, ScreenMode::Grid);
  }
}

}  // namespace quorvel
