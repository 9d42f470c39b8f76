// The configuration panel: its setting rows, the randomizer and the
// configuration's save button, and what B and the volume keys do on it.

#include "app/menu_panel.h"

#include "app/app.h"
#include "app/editing.h"
#include "app/transport.h"
#include "app/status.h"
#include "song/config.h"
#include "ui/layout.h"

namespace quorvel {

// Matches a press against the pointer's position and keeps the row it hits in
// app.screens.configRow, which menuVolumeKey later reads to choose between global volume and song
// length. Rows that act at once reset it to -1, leaving the volume keys nothing to change. menuB
// sends B through the same hit test as a click. Randomizing and saving both return to the grid.
void menuClick(App& app) {
  app.screens.configRow = -1;
  // The bound is inclusive because the index equal to the row count stands for the randomizer's
  // row.
  for (int32_t i = 0; i <= control(ControlId::ConfigRows).rows; ++i) {
    // The randomizer's row comes after the six setting rows.
    const Area row = i < control(ControlId::ConfigRows).rows
                         ? clickArea(ControlId::ConfigRows, 0, i)
                         : clickArea(ControlId::RandomizeRow);
    if (!pointerIn(app, row)) continue;
    app.screens.configRow = i;
    switch (i) {
      case 2:
        app.editor.toggleLoopPattern();
        app.screens.configRow = -1;
        break;
      case 3:
        app.editor.toggleLoopSong();
        app.screens.configRow = -1;
        break;
      case 4:
        // Any value other than 1 becomes 1. The setting is what gets saved; the store below passes
        // it to the audio side.
        app.settings.softClipping = app.settings.softClipping == 1 ? 0 : 1;
        app.audio.softClipping.store(app.settings.softClipping);
        app.screens.configRow = -1;
        break;
      case 5:
        if (!app.song.channels.empty()) app.editor.toggleMuteAll();
        app.screens.configRow = -1;
        break;
      case 6: app.screens.configRow = -1; break;
      default: break;  // rows 0 and 1: selected for the volume keys
    }
    break;
  }
  markRedraw(app, ScreenMode::Menu);

  // Tested even after a row hit, since the randomizer's row only clears the selection above.
  if (pointerIn(app, clickArea(ControlId::RandomTarget))) {
    app.editor.nextRandomTarget();
    markRedraw(app, ScreenMode::Menu);
  } else if (pointerIn(app, clickArea(ControlId::RandomKind))) {
    app.editor.nextRandomKind();
    markRedraw(app, ScreenMode::Menu);
  } else if (pointerIn(app, clickArea(ControlId::Randomize))) {
    randomizePattern(app);
    app.screens.configRow = -1;
    app.screens.mode = ScreenMode::Grid;
    markRedraw(app, ScreenMode::Grid);
  }

  if (pointerIn(app, clickArea(ControlId::SaveConfiguration))) {
    // The panel closes whether or not the write succeeds; the status message tells which.
    if (writeConfig(CONFIG_FILE, app.settings))
      setStatus(app, "Configuration saved!");
    else
      setStatus(app, "Error while saving configuration.");
    app.screens.mode = ScreenMode::Grid;
    markRedraw(app, ScreenMode::Grid);
  }
}

bool menuShown(const App& app) { return app.screens.mode == ScreenMode::Menu; }

bool menuB(App& app) {
  menuClick(app);
  return true;
}

void menuVolumeKey(App& app, int32_t delta) {
  // A larger step is that many single ones, each stopping at the range's end.
  const int32_t unit = delta < 0 ? -1 : 1;
  if (app.screens.configRow == 0) {
    int32_t& volume = app.settings.globalVolume;
    // Counts towards delta in its own direction, so 0 takes no steps. From 250, a delta of 10
    // stops at 255 after five steps and the other five change nothing.
    for (int32_t done = 0; done != delta; done += unit) {
      if (delta < 0 && volume > 0) --volume;
      if (delta > 0 && volume < 255) ++volume;
    }
    app.platform.setMixerVolume(volume, volume);
    markRedraw(app, ScreenMode::Menu);
  } else if (app.screens.configRow == 1) {
    // A delta of -3 calls shortenSong three times.
    for (int32_t done = 0; done != delta; done += unit) {
      if (delta < 0) {
        app.editor.shortenSong();
      } else {
        app.editor.lengthenSong();
      }
    }
    markRedraw(app, ScreenMode::Menu);
  }
}

}  // namespace quorvel
