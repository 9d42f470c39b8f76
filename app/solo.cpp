// Solo reaches the sound through the engine's silenced flags, one byte a
// voice written without the lock, like a level change.
#include "app/solo.h"

#include "app/app.h"

namespace quorvel {

namespace {

// Every voice position, also those of channels added later, so a channel
// added while another is soloed is quiet at once.
void publish(App& app) {
  const bool any = app.solo.count > 0;
  for (size_t i = 0; i < app.audio.silenced.size(); ++i) {
    const uint8_t quiet = any && (i >= app.solo.soloed.size() || app.solo.soloed[i] == 0);
    __atomic_store_n(&app.audio.silenced[i], quiet, __ATOMIC_RELAXED);
  }
  markRedraw(app);
}

}  // namespace

void toggleSolo(App& app, int32_t c) {
  if (!app.song.hasChannel(c)) return;
  uint8_t& flag = app.solo.soloed[static_cast<size_t>(c)];
  flag = flag == 0 ? 1 : 0;
  app.solo.count += flag != 0 ? 1 : -1;
  publish(app);
}

void clearSolo(App& app) {
  if (app.solo.count == 0) return;
  app.solo = SoloState{};
  publish(app);
}

void soloChannelRemoved(App& app, int32_t at) {
  if (at < 0 || at >= MAX_CHANNELS || app.solo.count == 0) return;
  auto& flags = app.solo.soloed;
  if (flags[static_cast<size_t>(at)] != 0) --app.solo.count;
  for (size_t i = static_cast<size_t>(at); i + 1 < flags.size(); ++i) flags[i] = flags[i + 1];
  flags.back() = 0;
  publish(app);
}

bool soloed(const App& app, int32_t c) {
  return c >= 0 && c < MAX_CHANNELS && app.solo.soloed[static_cast<size_t>(c)] != 0;
}

bool silencedBySolo(const App& app, int32_t c) { return app.solo.count > 0 && !soloed(app, c); }

int32_t channelRowAtPointer(const App& app) {
  for (int32_t r = 0; r < GRID_ROWS; ++r) {
    const Area cells = clickArea(ControlId::StepCells, 0, r);
    const Area levels = clickArea(ControlId::VolumeLevel, 0, r);
    // From the top of the cells to the bottom of the level texts; rows
    // meet, so a row ends a pixel above the next one's cells.
    const int32_t bottom = std::min(levels.y1, cells.y0 + control(ControlId::StepCells).dy - 1);
    if (app.pointer.y < cells.y0 || app.pointer.y > bottom) continue;
    if (app.pointer.x < 0 || app.pointer.x >= SCREEN_WIDTH) return -1;
    const int32_t c = app.screens.firstVisibleChannel + r;
    return app.song.hasChannel(c) ? c : -1;
  }
  return -1;
}

}  // namespace quorvel
