// The state the screens show, in the parts the application keeps it in, and
// the read-only view composition gets of them. A new screen mode starts in
// ScreenMode here and its drawing in compose.cpp; a new step tool in
// song/step_kind.h. No SDL here.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/state.h"
#include "song/config.h"
#include "song/song.h"
#include "song/step_kind.h"

namespace quorvel {

enum class ScreenMode : int32_t {
  Grid = 0,  // the pattern grid
  Menu = 1,  // the configuration panel, or the filename keyboard over it
};

// What L and R change; Y moves on to the next, and after the last it opens
// the menu screen.
enum class LrMode : int32_t { Pattern = 0, LinesPerBeat = 1, Channels = 2, Menu = 3 };
constexpr int32_t LR_MODE_COUNT = 4;

// Which screen shows and what it scrolled to.
struct Screens {
  ScreenMode mode = ScreenMode::Grid;
  LrMode lr = LrMode::Pattern;
  int32_t firstVisibleChannel = 0;
  bool filenameKeyboard = false;  // over the menu screen
  int32_t configRow = -1;         // the menu row the volume keys change, -1 none
  bool quitPending = false;       // START once: the quit question shows
  // Desktop: the filename keyboard's name is a proposal, shown selected; the
  // first typed character replaces it.
  bool nameSelected = false;
};

// The channel whose level the volume keys change; -1 none. At most one of
// the three is set.
struct LevelSelection {
  int32_t volume = -1;
  int32_t left = -1;
  int32_t right = -1;
};

// Desktop: a value typed in digits after a double click on it.
enum class EntryTarget : int32_t { Volume, Left, Right, Tempo };
struct NumberEntry {
  bool open = false;
  EntryTarget target = EntryTarget::Tempo;
  int32_t channel = -1;  // for the levels
  // The digits typed so far; nine at most, so the number fits 32 bits.
  static constexpr int32_t MAX_DIGITS = 9;
  char digits[MAX_DIGITS + 1] = {};
  int32_t length = 0;
};

// What only the desktop build shows; the handheld's view leaves it null, so
// its screens stay as they are.
struct DesktopView {
  const uint8_t* soloed = nullptr;  // per channel position
  int32_t soloCount = 0;
  const NumberEntry* entry = nullptr;
};

// What composition reads, never writes. Parts left null read as their
// defaults.
struct View {
  const Song* song = nullptr;
  const Transport* transport = nullptr;
  const Screens* screens = nullptr;
  const LevelSelection* levels = nullptr;
  const Editing* editing = nullptr;
  const Settings* settings = nullptr;
  const DesktopView* desktop = nullptr;
};

}  // namespace quorvel
