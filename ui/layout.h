// Every control of the three screens in one table: where it is drawn and
// where the pointer reaches it. Drawing, hit testing, the tests and the
// end-to-end script all read this table, so the two rectangles of a control
// cannot drift apart unnoticed. No SDL here.
//
// KEPT: where the two differ, the difference is the one players know: most
// clickable areas include their right and bottom edge, one pixel past the
// drawn box, and a few are wider or placed differently (see the entries).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;
// Channel rows the pattern grid shows at once.
constexpr int GRID_ROWS = 9;

// A drawn rectangle: pixels x .. x + w - 1 and y .. y + h - 1.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// A clickable area: pixels x0 .. x1 and y0 .. y1, both edges included.
struct Area {
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  constexpr bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  constexpr int centreX() const { return (x0 + x1) / 2; }
  constexpr int centreY() const { return (y0 + y1) / 2; }
};

enum class ControlId : uint8_t {
  // pattern grid: top bar
  HeaderStrip,
  NewChannel,
  DeleteChannel,
  SaveSong,
  LoadSong,
  NewSong,
  StepTools,
  Eraser,
  BeatMarks,
  // pattern grid: one of each per visible channel row
  StepCells,
  MuteBox,
  VolumeLevel,
  LeftLevel,
  RightLevel,
  // menu screen
  Panel,
  ConfigRows,
  RandomizeRow,
  RandomTarget,
  RandomKind,
  Randomize,
  SaveConfiguration,
  // filename keyboard
  KeysTop,
  KeysMiddle,
  KeysBottom,
  Backspace,
  ClearName,
  LastLoaded,
  // desktop help, over any screen
  HelpBox,
  // desktop: the channel's number and sample name on the grid
  ChannelName,
  // desktop: the sample browser's list box over the grid
  BrowserBox,
  BrowserRows,
  // desktop: what L and R change when not the pattern; the tempo on the
  // information line; a value being typed
  LrTag,
  Tempo,
  NumberEntryBox,
  Count
};

// A control, or a row or grid of equal ones: instance (column, row) is moved
// by column * drawnDx (or clickDx) and row * dy from the first.
struct Control {
  ControlId id;
  const char* name;  // for the end-to-end script's list
  Rect drawn;        // w 0: nothing is drawn
  Area clickable;    // empty: the control only shows
  int columns = 1, rows = 1;
  int drawnDx = 0, clickDx = 0, dy = 0;
};

inline constexpr std::array<Control, static_cast<size_t>(ControlId::Count)> CONTROLS = {{
    // The strip above the buttons: a click there cancels the quit question.
    // KEPT: it reaches x 320, one past the screen, as it always has.
    {ControlId::HeaderStrip, "header", {}, {0, 320, 0, 20}},
    {ControlId::NewChannel, "new", {1, 22, 30, 14}, {1, 31, 22, 36}},
    {ControlId::DeleteChannel, "del", {33, 22, 30, 14}, {33, 63, 22, 36}},
    {ControlId::SaveSong, "save", {65, 22, 38, 14}, {65, 103, 22, 36}},
    {ControlId::LoadSong, "load", {105, 22, 38, 14}, {105, 143, 22, 36}},
    {ControlId::NewSong, "newsong", {251, 22, 62, 14}, {251, 313, 22, 36}},
    // Note, note off, reverse, offset. The squares are drawn 19 px apart but
    // clickable from every 18 px, 16 px wide and a row lower: a click between
    // two squares reaches the right one, and the third and fourth are
    // reached from a little left of where they are drawn.
    {ControlId::StepTools, "tool", {162, 22, 14, 14}, {162, 177, 22, 37}, 4, 1, 19, 18, 0},
    {ControlId::Eraser, "eraser", {56, 39, 24, 8}, {56, 80, 39, 47}},
    // The step marks the playhead runs over; they only show.
    {ControlId::BeatMarks, "beat", {84, 42, 10, 3}, {}, 16, 1, 15, 0, 0},
    // A cell's outline; the step's colours fill the 8x8 inside it.
    {ControlId::StepCells, "cell", {84, 48, 10, 10}, {84, 94, 48, 58}, 16, GRID_ROWS, 15, 15, 20},
    {ControlId::MuteBox, "mute", {4, 60, 8, 8}, {4, 12, 60, 68}, 1, GRID_ROWS, 0, 0, 20},
    // The level texts start at the drawn corner; their area covers five
    // characters whatever the value.
    {ControlId::VolumeLevel, "volume", {20, 60, 0, 8}, {20, 60, 60, 68}, 1, GRID_ROWS, 0, 0, 20},
    {ControlId::LeftLevel, "left", {68, 60, 0, 8}, {68, 108, 60, 68}, 1, GRID_ROWS, 0, 0, 20},
    {ControlId::RightLevel, "right", {116, 60, 0, 8}, {116, 156, 60, 68}, 1, GRID_ROWS, 0, 0, 20},
    {ControlId::Panel, "panel", {0, 96, 320, 130}, {}},
    // Volume, song length, loop pattern, loop song, soft clipping, mute all.
    {ControlId::ConfigRows, "row", {210, 114, 100, 12}, {210, 310, 114, 126}, 1, 6, 0, 0, 16},
    // The seventh row holds the three randomizer boxes; between them it
    // only closes the row selection.
    {ControlId::RandomizeRow, "randomrow", {}, {210, 310, 210, 222}},
    {ControlId::RandomTarget, "target", {210, 210, 45, 12}, {210, 255, 210, 222}},
    {ControlId::RandomKind, "kind", {258, 210, 12, 12}, {258, 270, 210, 222}},
    {ControlId::Randomize, "rnd", {273, 210, 37, 12}, {273, 310, 210, 222}},
    // Reached two pixels below its box, down to y 241 past the screen's
    // edge: the area players have always used.
    {ControlId::SaveConfiguration, "saveconf", {2, 227, 147, 12}, {2, 147, 229, 241}},
    // a .. s; t .. z - _ . and space; 0 .. 9
    {ControlId::KeysTop, "keytop", {12, 35, 11, 13}, {12, 23, 35, 48}, 19, 1, 16, 16, 0},
    {ControlId::KeysMiddle, "keymid", {12, 51, 11, 13}, {12, 23, 51, 64}, 11, 1, 16, 16, 0},
    {ControlId::KeysBottom, "keybottom", {12, 67, 11, 13}, {12, 23, 67, 80}, 10, 1, 16, 16, 0},
    {ControlId::Backspace, "backspace", {188, 51, 77, 13}, {188, 265, 51, 64}},
    {ControlId::ClearName, "clear", {269, 51, 42, 13}, {269, 311, 51, 64}},
    // Its width follows the label (see lastLoadedDrawn and lastLoadedArea).
    {ControlId::LastLoaded, "lastloaded", {12, 108, 0, 13}, {12, 3, 108, 121}},
    // Nearly the whole screen; any key or click closes it, so it has no
    // area of its own.
    {ControlId::HelpBox, "help", {4, 4, 312, 232}, {}},
    // The label left of a row's cells; a click there plays the channel's
    // sample.
    {ControlId::ChannelName, "name", {4, 50, 0, 8}, {4, 83, 48, 58}, 1, GRID_ROWS, 0, 0, 20},
    // Over the channel rows, below the top bar and above the bottom line,
    // which goes on naming the entry at the cursor.
    {ControlId::BrowserBox, "browser", {4, 48, 312, 178}, {4, 316, 48, 226}},
    // One row per entry, the cursor's filled; neighbours share their edge
    // row, the upper one wins.
    {ControlId::BrowserRows, "entry", {6, 63, 308, 10}, {6, 314, 63, 73}, 1, 16, 0, 0, 10},
    // Left of the information line, in the header strip.
    {ControlId::LrTag, "lrtag", {2, 8, 76, 12}, {}},
    // Where the information line starts; the tempo's area follows the
    // line's text (see tempoArea).
    {ControlId::Tempo, "tempo", {92, 10, 0, 8}, {}},
    // Over the middle of the grid, above the channel rows it could hide.
    {ControlId::NumberEntryBox, "number", {60, 104, 200, 20}, {}},
}};

constexpr const Control& control(ControlId id) { return CONTROLS[static_cast<size_t>(id)]; }

// Entries the browser's list box shows at once, and how many characters of a
// name fit a row.
constexpr int BROWSER_ROWS = 16;
constexpr int BROWSER_ROW_CHARS = 38;

// The table lists the controls in the order of their ids.
constexpr bool tableInIdOrder() {
  for (size_t i = 0; i < CONTROLS.size(); ++i)
    if (static_cast<size_t>(CONTROLS[i].id) != i) return false;
  return true;
}
static_assert(tableInIdOrder());
static_assert(control(ControlId::BrowserRows).rows == BROWSER_ROWS);
static_assert(control(ControlId::KeysTop).columns + control(ControlId::KeysMiddle).columns +
                  control(ControlId::KeysBottom).columns ==
              40);

constexpr Rect drawnRect(ControlId id, int column = 0, int row = 0) {
  const Control& c = control(id);
  return {c.drawn.x + column * c.drawnDx, c.drawn.y + row * c.dy, c.drawn.w, c.drawn.h};
}

constexpr Area clickArea(ControlId id, int column = 0, int row = 0) {
  const Control& c = control(id);
  const int dx = column * c.clickDx, dy = row * c.dy;
  return {c.clickable.x0 + dx, c.clickable.x1 + dx, c.clickable.y0 + dy, c.clickable.y1 + dy};
}

// The first column of `row` whose area holds (x, y), or -1.
constexpr int columnAt(ControlId id, int row, int x, int y) {
  for (int column = 0; column < control(id).columns; ++column)
    if (clickArea(id, column, row).contains(x, y)) return column;
  return -1;
}

// The last-loaded box and its area grow with the label "Last loaded file:
// NAME", 7 px a character, once a song has been loaded (even one loaded from
// ".plix", whose name is empty); before that the label is empty. Anything
// past the screen is clipped, so the length is capped only to keep the
// arithmetic small.
constexpr int lastLoadedLabelChars(bool loaded, size_t nameChars) {
  constexpr size_t LABEL_CHARS = sizeof "Last loaded file: " - 1;
  constexpr size_t MOST = 1000;
  if (!loaded) return 0;
  return static_cast<int>(nameChars < MOST - LABEL_CHARS ? LABEL_CHARS + nameChars : MOST);
}
// The box for a label of `labelChars`; its area reaches 12 px further right.
constexpr Rect lastLoadedDrawn(int labelChars) {
  const Rect r = drawnRect(ControlId::LastLoaded);
  const int w = 7 * labelChars - 9;
  return {r.x, r.y, w > 0 ? w : 0, r.h};
}
constexpr Area lastLoadedArea(int labelChars) {
  Area a = clickArea(ControlId::LastLoaded);
  a.x1 += 7 * labelChars;
  return a;
}

// The name on the filename keyboard, 7 px a character: where a click edits
// it and where a proposed name shows selected.
constexpr Area filenameArea(int chars) { return {91, 92 + 7 * chars, 84, 94}; }

// The tempo's figure on the information line, once `charsBefore` characters
// of the line precede it and it is `chars` long: a double click there types
// a new tempo. The area takes in the "BPM:" label and a pixel around.
constexpr Area tempoArea(int charsBefore, int chars) {
  const Rect line = drawnRect(ControlId::Tempo);
  const int x0 = line.x + 8 * (charsBefore - 4);
  return {x0 - 1, line.x + 8 * (charsBefore + chars), line.y - 1, line.y + line.h};
}

// Where the playhead mark stands. The clock has already moved on to the next
// step when the mark is drawn, so it marks the step before that, the one now
// sounding: the last step of the pattern when step 0 is next.
constexpr int playheadX(int nextStep) {
  const int columns = control(ControlId::BeatMarks).columns;
  return drawnRect(ControlId::BeatMarks, ((nextStep - 1) % columns + columns) % columns).x;
}
static_assert(playheadX(0) == 309 && playheadX(1) == 84);

}  // namespace quorvel
