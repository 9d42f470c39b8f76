/*
 * Paints a whole frame of the program into a back buffer and offers a few smaller drawings that go
 * straight through the screen object. composeScreen turns the view's optional parts into plain
 * references, lays down the background, then paints either the grid or one of the two menu pages
 * over it, later shapes covering earlier ones. The painting helpers share one 255-byte text
 * buffer, so a formatted line has to be drawn before the next one is formatted. The information
 * line, the playhead and the latency figure are not part of composeScreen and are drawn by their
 * own calls.
 */
#include "ui/compose.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "ui/glyphs.h"
#include "ui/layout.h"

namespace quorvel {

namespace {

struct Rgb {
  int r, g, b;
};

constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb BRIGHT_RED{255, 0, 0};
constexpr Rgb GREEN{0, 255, 0};
constexpr Rgb BUTTON_FACE{32, 32, 32};
constexpr Rgb PANEL_BOX{50, 50, 50};
constexpr Rgb ERASER{200, 200, 200};
constexpr Rgb PLAYHEAD{255, 255, 0};
constexpr Rgb MUTE_OUTLINE{128, 128, 255};
constexpr Rgb MUTE_MARK{128, 128, 128};
constexpr Rgb SELECTED_NAME{40, 80, 200};
// The colours of the kind parts; a combined kind shows each of its parts.
constexpr Rgb NOTE_RED{200, 0, 0};
constexpr Rgb NOTE_OFF_GREY{128, 128, 128};
constexpr Rgb REVERSE_BLUE{0, 0, 255};
constexpr Rgb OFFSET_PURPLE{128, 0, 128};

// PART_NONE falls through to black, so callers that must leave a place unpainted test for it
// first, as drawKind does.
constexpr Rgb partColour(KindPart part) {
  switch (part) {
    case PART_NOTE: return NOTE_RED;
    case PART_STOP: return NOTE_OFF_GREY;
    case PART_REVERSE: return REVERSE_BLUE;
    case PART_OFFSET: return OFFSET_PURPLE;
    case PART_NONE: break;
  }
  return BLACK;
}

constexpr SDL_Color RED_TEXT = {255, 0, 0, 0};
// Desktop: a channel a solo elsewhere keeps quiet.
constexpr SDL_Color QUIET_TEXT = {128, 128, 128, 0};
constexpr Rgb SOLO_MARK{255, 255, 0};

// Passed as the character limit for texts of several lines, where the distance to the screen edge
// says nothing about the total length. It equals the buffer's size less its terminator, so only
// the buffer itself limits them.
constexpr int WHOLE_BUFFER = 254;

// The keyboard's key letters, drawn as one multi-line text.
constexpr const char* KEY_TEXT =
    "a b c d e f g h i j k l m n o p q r s\n\nt u v w x y z - _ .   backspace clear\n\n"
    "0 1 2 3 4 5 6 7 8 9\n\nFilename: ";

// The view's parts, with defaults for those it leaves out.
struct Shown {
  // These are references into the caller's view or to the shared defaults, so a Shown must not
  // outlive the objects the view points to.
  const Song& song;
  const Transport& transport;
  const Screens& screens;
  const LevelSelection& levels;
  const Editing& editing;
  const Settings& settings;
  const DesktopView* desktop;  // null on the handheld
};

template <typename T>
const T& orDefault(const T* part) {
  // One default object per type, static so that the returned reference stays valid after the call.
  // Everything drawn from a part that was left out therefore shows that type's default values.
  static const T fallback{};
  return part ? *part : fallback;
}

Shown resolve(const View& view) {
  return {orDefault(view.song),
          orDefault(view.transport),
          orDefault(view.screens),
          orDefault(view.levels),
          orDefault(view.editing),
          orDefault(view.settings),
          view.desktop};
}

// Binds the screen and one target surface, so the drawing code below names neither. Shapes take an
// Rgb, while text takes an SDL_Color.
class Painter {
 public:
  Painter(Screen& screen, SDL_Surface* target) : screen_(screen), target_(target) {}

  void fill(int x, int y, int w, int h, Rgb c) {
    screen_.fillRectOn(x, y, w, h, c.r, c.g, c.b, target_);
  }
  // box and outline make the same call and differ only in the last flag, 1 for a filled box and 0
  // for its border alone.
  void box(int x, int y, int w, int h, Rgb c) {
    screen_.drawBoxOn(Screen::makeRect(x, y, w, h), c.r, c.g, c.b, 1, target_);
  }
  void outline(int x, int y, int w, int h, Rgb c) {
    screen_.drawBoxOn(Screen::makeRect(x, y, w, h), c.r, c.g, c.b, 0, target_);
  }
  void framed(int x, int y, int w, int h, Rgb fillColour, Rgb border) {
    screen_.drawFramedBoxOn(Screen::makeRect(x, y, w, h), fillColour.r, fillColour.g, fillColour.b,
                            border.r, border.g, border.b, target_);
  }
  void framed(const Rect& r, Rgb fillColour, Rgb border) {
    framed(r.x, r.y, r.w, r.h, fillColour, border);
  }
  void text(const char* s, int x, int y, SDL_Color colour = textColour) {
    screen_.textOn(s, x, y, target_, colour);
  }

 private:
  Screen& screen_;
  SDL_Surface* target_;
};

// A channel row's short name: the sample's, five bytes of its file's name as
// the song keeps it. On the desktop five characters instead, from the path
// it was cut from, so that no letter of a UTF-8 name is cut in two.
std::string_view rowName(const Sample& sample) {
  // The result is a view into the sample's own strings, with no terminator where it was cut, so it
  // must be printed with its length and not kept beyond the sample.
  const std::string_view name = sample.name;
  if (SCREEN_TEXT != TextEncoding::Utf8) return name;
  const std::string_view path = sample.path;
  const size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Drops the last four bytes, the length of an ending such as ".wav". A shorter base is left
  // whole.
  if (base.size() >= 4) base.remove_suffix(4);
  // The path is used only if its base is longer than the stored name and begins with it. Otherwise
  // the two disagree, or the path has nothing to add, and the stored name stands.
  if (base.size() <= name.size() || base.substr(0, name.size()) != name) return name;
  return base.substr(0, fitChars(base, 5));
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): the controls in painting order
void drawHeader(Painter& p, const Shown& v, const Song& song, char (&buffer)[255]) {
  const bool hasChannels = !song.channels.empty();
  if (hasChannels) p.framed(drawnRect(ControlId::Eraser), ERASER, ERASER);

  for (ControlId button :
       {ControlId::NewChannel, ControlId::DeleteChannel, ControlId::SaveSong, ControlId::LoadSong})
    p.framed(drawnRect(button), BUTTON_FACE, GREEN);

  const int selected = static_cast<int>(v.editing.stepTool);
  // The row of part squares appears only while the eraser or one of the part tools is selected;
  // with another tool its place keeps the background.
  if (v.editing.stepTool == StepTool::Eraser || toolPart(v.editing.stepTool) != PART_NONE) {
    for (int t = static_cast<int>(FIRST_PART_TOOL); t <= static_cast<int>(LAST_PART_TOOL); ++t) {
      const StepTool tool = static_cast<StepTool>(t);
      Rect r = drawnRect(ControlId::StepTools, t - static_cast<int>(FIRST_PART_TOOL));
      // KEPT: the note square moves one pixel right while another part tool
      // is selected, a shift every screen of this program has shown, so that
      // the screens stay the ones players know.
      if (tool == StepTool::Note && selected != static_cast<int>(StepTool::Note) &&
          v.editing.stepTool != StepTool::Eraser)
        r.x += 1;
      const Rgb colour = partColour(toolPart(tool));
      if (t != selected) {
        p.box(r.x, r.y, r.w, r.h, colour);
      } else if (tool == StepTool::Offset) {
        // The selected offset square widens to hold its percentage.
        const int percent = v.editing.offsetPercent;
        // Widths follow from 8-pixel characters starting one pixel in: one digit needs 9 pixels,
        // two need 17 and three need 25, which fit in 14, 18 and 26.
        r.w = percent <= 9 ? 14 : (percent <= 99 ? 18 : 26);
        p.framed(r, colour, GREEN);
        p.text(formatLine(buffer, charsToEdge(r.x + 1), "%i", percent), r.x + 1, r.y + 3);
      } else {
        p.framed(r, colour, GREEN);
      }
    }
  }

  p.framed(drawnRect(ControlId::NewSong), BUTTON_FACE, GREEN);
  p.text("NewSong", 254, 25);
  // One text labels all four buttons framed above, so its spacing has to match their positions in
  // the layout.
  p.text("New Del Save Load", 4, 25);

  if (hasChannels) {
    for (int k = 0; k < control(ControlId::BeatMarks).columns; ++k)
      p.framed(drawnRect(ControlId::BeatMarks, k), BLACK, GREEN);
  }
}

// A cell of `kind` at (x, y), `size` pixels square: each part of the kind in
// its own place (halves side by side, or a quarter each for two of three).
void drawKind(Painter& p, int32_t kind, int x, int y, int size) {
  // For size 8, half is 4, so a piece at column 1 spanning one column starts at x + 4 and is 4
  // wide. An odd size would leave its last pixel row and column unpainted.
  const int half = size / 2;
  for (const CellPiece& piece : stepKindTraits(kind).pieces) {
    if (piece.part == PART_NONE) continue;
    p.fill(x + half * piece.column, y + half * piece.row, half * piece.columns, half * piece.rows,
           partColour(piece.part));
  }
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): each row in painting order
void drawRows(Painter& p, const Shown& v, const Song& song, char (&buffer)[255]) {
  const int32_t channelCount = song.channelCount();
  for (int i = 0; i < GRID_ROWS; ++i) {
    // Rows past the last channel end the loop, while a negative index only skips its row, since a
    // later row may still reach channel 0.
    const int32_t c = v.screens.firstVisibleChannel + i;
    if (c >= channelCount) break;
    if (c < 0) continue;
    const Channel& channel = song.channels[static_cast<size_t>(c)];
    const Rect firstCell = drawnRect(ControlId::StepCells, 0, i);
    const int y = firstCell.y + 1;  // the top of the cell's inside

    // A channel whose sample is not in the bank (damaged file, half-built
    // song) shows an empty name instead of reading past the bank.
    const bool known = song.sampleBank.validIndex(channel.sampleIndex);
    const std::string_view shown =
        known ? rowName(song.sampleBank[channel.sampleIndex]) : std::string_view();
    // The name is passed with an explicit byte count because the view need not end in a
    // terminator.
    const int nameBytes = static_cast<int>(shown.size());
    const char* name = shown.data();
    // A sample whose file was missing at the load reads as such.
    const DesktopView* d = v.desktop;
    // soloed is indexed by channel number, not by screen row, so when it is set it must hold an
    // entry for every channel shown.
    const bool soloed = d && d->soloed && d->soloed[c] != 0;
    // Any solo greys the names of the channels that are not soloed. A missing sample's red takes
    // precedence over this grey.
    const bool quiet = d && d->soloCount > 0 && !soloed;
    if (known && song.sampleBank[channel.sampleIndex].missing)
      p.text(formatLine(buffer, charsToEdge(4), "C%i:%.*s?", c, nameBytes, name), 4, y + 1,
             RED_TEXT);
    else
      p.text(formatLine(buffer, charsToEdge(4), "C%i:%.*s", c, nameBytes, name), 4, y + 1,
             quiet ? QUIET_TEXT : textColour);
    // Each level column has its own selected channel, so up to three figures can be red at once,
    // on different rows.
    const struct {
      ControlId id;
      const char* format;
      int32_t value;
      bool selected;
    } levels[] = {{ControlId::VolumeLevel, "V:%i", channel.volume, c == v.levels.volume},
                  {ControlId::LeftLevel, "L:%i", channel.left, c == v.levels.left},
                  {ControlId::RightLevel, "R:%i", channel.right, c == v.levels.right}};
    for (const auto& level : levels) {
      const Rect r = drawnRect(level.id, 0, i);
      p.text(formatLine(buffer, charsToEdge(r.x), level.format, level.value), r.x, r.y,
             level.selected ? RED_TEXT : textColour);
    }

    const Rect mute = drawnRect(ControlId::MuteBox, 0, i);
    p.outline(mute.x, mute.y, mute.w, mute.h, MUTE_OUTLINE);
    // The marks are nested: the outline, the mute mark one pixel inside it and the solo mark two
    // pixels inside. A channel both muted and soloed still shows a rim of the mute colour.
    if (channel.muted != 0) p.box(mute.x + 1, mute.y + 1, mute.w - 2, mute.h - 2, MUTE_MARK);
    // A soloed channel's box is lit, whether or not it is muted as well.
    if (soloed) p.box(mute.x + 2, mute.y + 2, mute.w - 4, mute.h - 4, SOLO_MARK);

    // A channel may hold fewer patterns than the song's current one. Its cells are then outlined
    // but left without content, instead of reading past its patterns.
    const bool hasPattern =
        v.transport.currentPattern >= 0 &&
        static_cast<size_t>(v.transport.currentPattern) < channel.patterns.size();
    for (int k = 0; k < STEPS_PER_PATTERN; ++k) {
      const Rect cell = drawnRect(ControlId::StepCells, k, i);
      const int x = cell.x + 1;
      // The test for a positive value also prevents a remainder by zero. With 4 lines per beat,
      // steps 0, 4, 8 and so on get the red outline.
      const bool onBeat = song.linesPerBeat > 0 && k % song.linesPerBeat == 0;
      p.outline(cell.x, cell.y, cell.w, cell.h, onBeat ? BRIGHT_RED : WHITE);
      if (!hasPattern) continue;
      const int32_t kind =
          channel.patterns[static_cast<size_t>(v.transport.currentPattern)][k].kind;
      if (kind == Empty) {
        p.outline(x, y, 10, 10, BLACK);
      } else {
        drawKind(p, kind, x, y, 8);
      }
    }
  }
}

// Only the value 1 reads as on; any other non-zero number reads as off. The overload below takes
// real bool flags.
const char* onOff(int32_t flag) { return flag == 1 ? "on" : "off"; }
const char* onOff(bool flag) { return flag ? "on" : "off"; }

void drawPanel(Painter& p, const Shown& v, const Song& song, char (&buffer)[255]) {
  const Rect panel = drawnRect(ControlId::Panel);
  p.fill(panel.x, panel.y, panel.w, panel.h, BUTTON_FACE);
  for (int i = 0; i < control(ControlId::ConfigRows).rows; ++i) {
    p.framed(drawnRect(ControlId::ConfigRows, 0, i), PANEL_BOX,
             i == v.screens.configRow ? BRIGHT_RED : GREEN);
  }
  p.framed(drawnRect(ControlId::RandomTarget), PANEL_BOX, GREEN);

  const Rect kind = drawnRect(ControlId::RandomKind);
  // Only kinds the randomizer can write show; a note-off never is one.
  if (!stopsNote(v.editing.randomKind)) drawKind(p, v.editing.randomKind, kind.x, kind.y, kind.w);

  p.framed(drawnRect(ControlId::Randomize), PANEL_BOX, GREEN);

  const RunningTime time = songRunningTime(song.bpm, song.lastPattern);
  // The labels are one text and the values another, kept level by the same blank lines in both.
  // The heading and its blank line take 16 pixels, which is why the values start at 116 and the
  // labels at 100. A new row has to be added to both texts.
  p.text(formatLine(buffer, WHOLE_BUFFER,
                    "Configuration: \n\n gp2x global volume: \n\n Song length (%ih:%im:%is): "
                    "\n\n Loop current pattern: \n\n Loop song: \n\n Soft clipping: \n\n Mute "
                    "all channels: \n\n Randomize:",
                    time.hours, time.minutes, time.seconds),
         4, 100);

  const int32_t patterns = song.lastPattern + 1;
  // A target of -1 stands for all channels and prints as C:All; any other value prints as the
  // channel number. The two formats must otherwise stay the same.
  if (v.editing.randomTarget == -1) {
    formatLine(buffer, WHOLE_BUFFER, "%i\n\n%i pattern\n\n%s\n\n%s\n\n%s\n\n%s\n\nC:All",
               v.settings.globalVolume, patterns, onOff(v.transport.loopPattern),
               onOff(v.transport.loopSong), onOff(v.settings.softClipping),
               onOff(v.editing.muteAll));
  } else {
    formatLine(buffer, WHOLE_BUFFER, "%i\n\n%i pattern\n\n%s\n\n%s\n\n%s\n\n%s\n\nC:%i",
               v.settings.globalVolume, patterns, onOff(v.transport.loopPattern),
               onOff(v.transport.loopSong), onOff(v.settings.softClipping),
               onOff(v.editing.muteAll), v.editing.randomTarget);
  }
  p.text(buffer, 214, 116);

  p.framed(drawnRect(ControlId::SaveConfiguration), BLACK, GREEN);
  p.text("Save configuration", 4, 229);
  p.text("Rnd!", 277, 212);
}

void drawKeyboard(Painter& p, const Shown& v, const Song& song, char (&buffer)[255]) {
  for (ControlId keys : {ControlId::KeysTop, ControlId::KeysMiddle, ControlId::KeysBottom}) {
    for (int c = 0; c < control(keys).columns; ++c)
      p.framed(drawnRect(keys, c), BUTTON_FACE, GREEN);
  }
  p.framed(drawnRect(ControlId::Backspace), BUTTON_FACE, GREEN);
  p.framed(drawnRect(ControlId::ClearName), BUTTON_FACE, GREEN);
  p.text(KEY_TEXT, 14, 37);

  if (!song.lastLoadedName.empty()) {
    // The button is sized from the name's character count rather than its bytes, so accented
    // letters do not widen it.
    p.framed(lastLoadedDrawn(lastLoadedLabelChars(song.loadedOnce, textChars(song.lastLoadedName))),
             BUTTON_FACE, GREEN);
    p.text(formatLine(buffer, charsToEdge(14), "Last loaded: %s", song.lastLoadedName.c_str()), 14,
           110);
  }

  p.text("[START] To save, [X] To go back", 0, 218);
  // name points into the shared buffer, so nothing may be formatted between here and the text call
  // that ends this function.
  const char* name = formatLine(buffer, charsToEdge(92), "%s", song.songName.c_str());
  if (v.screens.nameSelected) {
    // The highlight is measured from the name as cut to the screen, and it is painted first so
    // that the letters lie on top. The area gives corners, hence the subtractions for width and
    // height.
    const Area a = filenameArea(static_cast<int>(textChars(name)));
    p.fill(a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0, SELECTED_NAME);
  }
  p.text(name, 92, 85);
}

// The tag saying what L and R change while it is not the pattern, and the
// number being typed.
void drawDesktopGrid(Painter& p, const Shown& v, char (&buffer)[255]) {
  const char* tag = v.screens.lr == LrMode::LinesPerBeat ? "L/R:LPB"
                    : v.screens.lr == LrMode::Channels   ? "L/R:scroll"
                                                         : nullptr;
  if (tag) {
    const Rect r = drawnRect(ControlId::LrTag);
    p.framed(r, BUTTON_FACE, PLAYHEAD);
    p.text(tag, r.x + 3, r.y + 2);
  }
  // v.desktop is used without a check, so this function may only be called when it is set;
  // composeScreen makes sure of that.
  const NumberEntry* e = v.desktop->entry;
  if (!e || !e->open) return;
  const Rect r = drawnRect(ControlId::NumberEntryBox);
  p.framed(r, BUTTON_FACE, PLAYHEAD);
  static constexpr const char* LEVEL_NAMES[] = {"V", "L", "R"};
  if (e->target == EntryTarget::Tempo) {
    formatLine(buffer, WHOLE_BUFFER, "Tempo: %s_", e->digits);
  } else {
    // The target's value indexes LEVEL_NAMES directly, so the three level targets have to be
    // numbered 0 to 2 in the order V, L, R. The trailing underscore stands as the typing cursor.
    formatLine(buffer, WHOLE_BUFFER, "C%i %s (0-%i): %s_", e->channel,
               LEVEL_NAMES[static_cast<int>(e->target)], MAX_LEVEL, e->digits);
  }
  p.text(buffer, r.x + 6, r.y + 6);
}

// The information line's text; the tempo figure starts at *tempoAt.
const char* informationLine(char (&buffer)[255], const Shown& v, int* tempoAt) {
  const Song& song = v.song;
  // The return value of snprintf is the length of the text before the tempo and so the figure's
  // position. "Pat:0-16th:0-LPB:4-BPM:" has 23 characters, so the tempo starts at 23.
  const int n =
      std::snprintf(buffer, sizeof buffer, "Pat:%i-16th:%i-LPB:%i-BPM:", v.transport.currentPattern,
                    v.transport.currentStep, song.linesPerBeat);
  if (tempoAt) *tempoAt = n;
  std::snprintf(buffer + n, sizeof buffer - static_cast<size_t>(n), "%i", song.bpm);
  return buffer;
}

}  // namespace

// Rebuilds the line to find where the tempo figure falls. If it starts at 23 and the tempo is 120,
// the length is 26 and the area covers 3 characters from position 23. The area moves as the
// pattern or step number gains digits, so it should be asked for anew with the current view.
Area tempoClickArea(const View& view) {
  char buffer[255];
  int at = 0;
  const int length = static_cast<int>(std::strlen(informationLine(buffer, resolve(view), &at)));
  return tempoArea(at, length - at);
}

// Cuts the result to maxChars characters and to 254 bytes, whichever comes first, and terminates
// it. The returned pointer is the buffer itself, so the next call with that buffer replaces the
// text.
const char* formatLine(char (&buffer)[255], int maxChars, const char* format, ...) {
  // Formatted at more than the buffer holds, so that the cut below finds
  // where the last whole character ends rather than taking bytes of one.
  char whole[4 * sizeof buffer];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(whole, sizeof whole, format, args);
  va_end(args);
  // A formatting error gives an empty line, so callers can draw the result without checking.
  if (written < 0) {
    buffer[0] = '\0';
    return buffer;
  }
  // vsnprintf reports the length the full text would have had, which can exceed what was stored,
  // so it is held to the bytes actually written.
  const std::string_view text(whole, std::min(static_cast<size_t>(written), sizeof whole - 1));
  const size_t keep = fitChars(text, static_cast<size_t>(std::max(maxChars, 0)), sizeof buffer - 1);
  std::memcpy(buffer, whole, keep);
  buffer[keep] = '\0';
  return buffer;
}

// On a screen 320 pixels wide, x = 92 leaves 228 pixels: 28 whole characters and half of another,
// so the answer is 29.
int charsToEdge(int x) {
  // Rounded up: a character cut by the edge still shows its visible part.
  if (x >= SCREEN_WIDTH) return 0;
  return (SCREEN_WIDTH - x + 7) / 8;
}

// Counts four beats to a pattern, whatever the song's lines per beat. At 120 BPM a pattern lasts 2
// seconds, so lastPattern 44, which means 45 patterns, gives 90 seconds, shown as 0h 1m 30s.
RunningTime songRunningTime(int32_t bpm, int32_t lastPattern) {
  if (bpm <= 0) return {0, 0, 0};
  const float secondsPerPattern = ((60000.0f / static_cast<float>(bpm)) * 4.0f) / 1000.0f;
  const float total = secondsPerPattern * (static_cast<float>(lastPattern) + 1.0f);
  // Written as a negated comparison so that a NaN is refused along with negative totals. The upper
  // bound keeps the conversions to int32_t below within range.
  if (!(total >= 0.0f) || total > 2.0e9f) return {0, 0, 0};
  const float minutes = total / 60.0f;
  const float hours = minutes / 60.0f;
  // Hours wrap at 24, so a song of 25 hours shows as 1h.
  return {static_cast<int32_t>(hours) % 24, static_cast<int32_t>(minutes) % 60,
          static_cast<int32_t>(total) % 60};
}

void composeScreen(Screen& screen, SDL_Surface* backBuffer, SDL_Surface* backgroundPicture,
                   const View& view, ScreenMode mode) {
  // Without a back buffer nothing is drawn, and no error is reported.
  if (!backBuffer) return;
  const Shown v = resolve(view);
  const Song& song = v.song;
  char buffer[255];
  Painter p(screen, backBuffer);

  // Either branch covers what the previous frame left in the buffer, so this has to come before
  // any control is painted.
  if (backgroundPicture) {
    screen.blitWholeOn(backgroundPicture, backBuffer);
  } else {
    SDL_FillRect(backBuffer, nullptr, SDL_MapRGB(backBuffer->format, 0, 0, 0));
  }

  if (mode == ScreenMode::Grid) {
    drawHeader(p, v, song, buffer);
    drawRows(p, v, song, buffer);
    if (v.desktop) drawDesktopGrid(p, v, buffer);
  } else if (mode == ScreenMode::Menu) {
    if (v.screens.filenameKeyboard) {
      drawKeyboard(p, v, song, buffer);
    } else {
      drawPanel(p, v, song, buffer);
    }
  }
}

// Its format repeats the one in informationLine. The two must stay alike, or the area from
// tempoClickArea no longer lies over the tempo drawn here.
void drawInformationLine(Screen& screen, const View& view) {
  const Shown v = resolve(view);
  const Song& song = v.song;
  char buffer[255];
  screen.text(
      formatLine(buffer, charsToEdge(92), "Pat:%i-16th:%i-LPB:%i-BPM:%i",
                 v.transport.currentPattern, v.transport.currentStep, song.linesPerBeat, song.bpm),
      92, 10);
}

// Only x depends on the step; the height, width and y come from the first beat mark, so the
// playhead runs along the row of marks that drawHeader paints.
void drawPlayhead(Screen& screen, int32_t currentStep) {
  const Rect mark = drawnRect(ControlId::BeatMarks);
  screen.fillRect(playheadX(currentStep), mark.y, mark.w, mark.h, PLAYHEAD.r, PLAYHEAD.g,
                  PLAYHEAD.b);
}

// From x = 208 a 320-pixel screen has room for 14 characters, exactly "latency: 999ms". A fourth
// digit would push the final s off the line.
void drawLatency(Screen& screen, int32_t latency) {
  char buffer[255];
  screen.text(formatLine(buffer, charsToEdge(208), "latency: %ims", latency), 208, 229);
}

}  // namespace quorvel
