#include "ui/compose.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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
// Step kinds 1 to 4; the combined kinds are made of these parts.
constexpr Rgb NOTE_RED{200, 0, 0};
constexpr Rgb NOTE_OFF_GREY{128, 128, 128};
constexpr Rgb REVERSE_BLUE{0, 0, 255};
constexpr Rgb OFFSET_PURPLE{128, 0, 128};

constexpr SDL_Color RED_TEXT = {255, 0, 0, 0};

constexpr int SCREEN_WIDTH = 320;
constexpr int GRID_ROWS = 9;
constexpr int WHOLE_BUFFER = 254;

// The keyboard's key letters, drawn as one multi-line text.
constexpr const char* KEY_TEXT =
    "a b c d e f g h i j k l m n o p q r s\n\nt u v w x y z - _ .   backspace clear\n\n"
    "0 1 2 3 4 5 6 7 8 9\n\nFilename: ";

const Song& emptySong() {
  static const Song song;
  return song;
}

class Painter {
 public:
  Painter(Screen& screen, SDL_Surface* target) : screen_(screen), target_(target) {}

  void fill(int x, int y, int w, int h, Rgb c) { screen_.fillRectOn(x, y, w, h, c.r, c.g, c.b, target_); }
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
  void text(const char* s, int x, int y, SDL_Color colour = textColour) {
    screen_.textOn(s, x, y, target_, colour);
  }

 private:
  Screen& screen_;
  SDL_Surface* target_;
};

void drawHeader(Painter& p, const View& view, const Song& song, char (&buffer)[255]) {
  const bool hasChannels = !song.channels.empty();
  if (hasChannels) p.framed(56, 39, 24, 8, ERASER, ERASER);

  p.framed(1, 22, 30, 14, BUTTON_FACE, GREEN);
  p.framed(33, 22, 30, 14, BUTTON_FACE, GREEN);
  p.framed(65, 22, 38, 14, BUTTON_FACE, GREEN);
  p.framed(105, 22, 38, 14, BUTTON_FACE, GREEN);

  const int tool = view.stepTool;
  if (tool == -1 || (tool >= 1 && tool <= 4)) {
    // The note indicator sits one pixel further left while the eraser or the
    // note tool is selected.
    const int noteX = (tool == -1 || tool == 1) ? 162 : 163;
    struct Indicator {
      int x;
      Rgb colour;
    };
    const Indicator indicators[4] = {
        {noteX, NOTE_RED}, {181, NOTE_OFF_GREY}, {200, REVERSE_BLUE}, {219, OFFSET_PURPLE}};
    for (int t = 1; t <= 4; ++t) {
      const Indicator& ind = indicators[t - 1];
      if (t != tool) {
        p.box(ind.x, 22, 14, 14, ind.colour);
      } else if (t == 4) {
        const int percent = view.offsetPercent;
        const int width = percent <= 9 ? 14 : (percent <= 99 ? 18 : 26);
        p.framed(ind.x, 22, width, 14, ind.colour, GREEN);
        p.text(formatLine(buffer, charsToEdge(220), "%i", percent), 220, 25);
      } else {
        p.framed(ind.x, 22, 14, 14, ind.colour, GREEN);
      }
    }
  }

  p.framed(251, 22, 62, 14, BUTTON_FACE, GREEN);
  p.text("NewSong", 254, 25);
  p.text("New Del Save Load", 4, 25);

  if (hasChannels) {
    for (int k = 0; k < STEPS_PER_PATTERN; ++k) p.framed(84 + 15 * k, 42, 10, 3, BLACK, GREEN);
  }
}

void drawStep(Painter& p, int32_t kind, int x, int y) {
  switch (kind) {
    case Empty: p.outline(x, y, 10, 10, BLACK); break;
    case Note: p.fill(x, y, 8, 8, NOTE_RED); break;
    case NoteOff: p.fill(x, y, 8, 8, NOTE_OFF_GREY); break;
    case Reverse: p.fill(x, y, 8, 8, REVERSE_BLUE); break;
    case Offset: p.fill(x, y, 8, 8, OFFSET_PURPLE); break;
    case NoteReverse:
      p.fill(x, y, 4, 8, NOTE_RED);
      p.fill(x + 4, y, 4, 8, REVERSE_BLUE);
      break;
    case NoteOffset:
      p.fill(x, y, 4, 8, NOTE_RED);
      p.fill(x + 4, y, 4, 8, OFFSET_PURPLE);
      break;
    case ReverseOffset:
      p.fill(x, y, 4, 8, REVERSE_BLUE);
      p.fill(x + 4, y, 4, 8, OFFSET_PURPLE);
      break;
    case NoteReverseOffset:
      p.fill(x, y, 4, 4, NOTE_RED);
      p.fill(x + 4, y, 4, 8, REVERSE_BLUE);
      p.fill(x, y + 4, 4, 4, OFFSET_PURPLE);
      break;
    default: break;  // kinds that do nothing draw nothing
  }
}

void drawRows(Painter& p, const View& view, const Song& song, char (&buffer)[255]) {
  const int32_t channelCount = song.channelCount();
  for (int i = 0; i < GRID_ROWS; ++i) {
    const int32_t c = view.firstVisibleChannel + i;
    if (c >= channelCount) break;
    if (c < 0) continue;
    const Channel& channel = song.channels[static_cast<size_t>(c)];
    const int y = 49 + 20 * i;

    // A channel whose sample is not in the bank (damaged file, half-built
    // song) shows an empty name instead of reading past the bank.
    const char* name = song.sampleBank.validIndex(channel.sampleIndex)
                           ? song.sampleBank[channel.sampleIndex].name.c_str()
                           : "";
    p.text(formatLine(buffer, charsToEdge(4), "C%i:%s", c, name), 4, y + 1);
    p.text(formatLine(buffer, charsToEdge(20), "V:%i", channel.volume), 20, y + 11,
           c == view.adjustVolume ? RED_TEXT : textColour);
    p.text(formatLine(buffer, charsToEdge(68), "L:%i", channel.left), 68, y + 11,
           c == view.adjustLeft ? RED_TEXT : textColour);
    p.text(formatLine(buffer, charsToEdge(116), "R:%i", channel.right), 116, y + 11,
           c == view.adjustRight ? RED_TEXT : textColour);

    p.outline(4, y + 11, 8, 8, MUTE_OUTLINE);
    if (channel.muted != 0) p.box(5, y + 12, 6, 6, MUTE_MARK);

    const bool hasPattern =
        view.currentPattern >= 0 && static_cast<size_t>(view.currentPattern) < channel.patterns.size();
    for (int k = 0; k < STEPS_PER_PATTERN; ++k) {
      const int x = 85 + 15 * k;
      const bool onBeat = song.linesPerBeat > 0 && k % song.linesPerBeat == 0;
      p.outline(x - 1, y - 1, 10, 10, onBeat ? BRIGHT_RED : WHITE);
      if (hasPattern) drawStep(p, channel.patterns[static_cast<size_t>(view.currentPattern)][k].kind, x, y);
    }
  }
}

const char* onOff(int32_t flag) { return flag == 1 ? "on" : "off"; }

void drawPanel(Painter& p, const View& view, const Song& song, char (&buffer)[255]) {
  p.fill(0, 96, 320, 130, BUTTON_FACE);
  for (int i = 0; i < 6; ++i) {
    p.framed(210, 114 + 16 * i, 100, 12, PANEL_BOX, i == view.configRow ? BRIGHT_RED : GREEN);
  }
  p.framed(210, 210, 45, 12, PANEL_BOX, GREEN);

  switch (view.randomKind) {
    case Note: p.fill(258, 210, 12, 12, NOTE_RED); break;
    case Reverse: p.fill(258, 210, 12, 12, REVERSE_BLUE); break;
    case Offset: p.fill(258, 210, 12, 12, OFFSET_PURPLE); break;
    case NoteReverse:
      p.fill(258, 210, 6, 12, NOTE_RED);
      p.fill(264, 210, 6, 12, REVERSE_BLUE);
      break;
    case NoteOffset:
      p.fill(258, 210, 6, 12, NOTE_RED);
      p.fill(264, 210, 6, 12, OFFSET_PURPLE);
      break;
    case ReverseOffset:
      p.fill(258, 210, 6, 12, REVERSE_BLUE);
      p.fill(264, 210, 6, 12, OFFSET_PURPLE);
      break;
    case NoteReverseOffset:
      p.fill(258, 210, 6, 6, NOTE_RED);
      p.fill(264, 210, 6, 12, REVERSE_BLUE);
      p.fill(258, 216, 6, 6, OFFSET_PURPLE);
      break;
    default: break;
  }

  p.framed(273, 210, 37, 12, PANEL_BOX, GREEN);

  const RunningTime time = songRunningTime(song.bpm, song.lastPattern);
  p.text(formatLine(buffer, WHOLE_BUFFER,
                    "Configuration: \n\n gp2x global volume: \n\n Song length (%ih:%im:%is): "
                    "\n\n Loop current pattern: \n\n Loop song: \n\n Soft clipping: \n\n Mute "
                    "all channels: \n\n Randomize:",
                    time.hours, time.minutes, time.seconds),
         4, 100);

  const int32_t patterns = song.lastPattern + 1;
  if (view.randomTarget == -1) {
    formatLine(buffer, WHOLE_BUFFER, "%i\n\n%i pattern\n\n%s\n\n%s\n\n%s\n\n%s\n\nC:All",
               view.globalVolume, patterns, onOff(view.loopPattern), onOff(view.loopSong),
               onOff(view.softClipping), onOff(view.muteAll));
  } else {
    formatLine(buffer, WHOLE_BUFFER, "%i\n\n%i pattern\n\n%s\n\n%s\n\n%s\n\n%s\n\nC:%i",
               view.globalVolume, patterns, onOff(view.loopPattern), onOff(view.loopSong),
               onOff(view.softClipping), onOff(view.muteAll), view.randomTarget);
  }
  p.text(buffer, 214, 116);

  p.framed(2, 227, 147, 12, BLACK, GREEN);
  p.text("Save configuration", 4, 229);
  p.text("Rnd!", 277, 212);
}

void drawKeyboard(Painter& p, const Song& song, char (&buffer)[255]) {
  for (int c = 0; c < 19; ++c) p.framed(12 + 16 * c, 35, 11, 13, BUTTON_FACE, GREEN);
  for (int c = 0; c < 11; ++c) p.framed(12 + 16 * c, 51, 11, 13, BUTTON_FACE, GREEN);
  for (int c = 0; c < 10; ++c) p.framed(12 + 16 * c, 67, 11, 13, BUTTON_FACE, GREEN);
  p.framed(188, 51, 77, 13, BUTTON_FACE, GREEN);
  p.framed(269, 51, 42, 13, BUTTON_FACE, GREEN);
  p.text(KEY_TEXT, 14, 37);

  if (!song.lastLoadedName.empty()) {
    // The box follows the label's length; anything past the screen is
    // clipped, so the length is capped only to keep the arithmetic small.
    const int labelChars = static_cast<int>(std::min<size_t>(song.lastLoadedLabel.size(), 1000));
    const int width = std::max(0, 7 * labelChars - 9);
    p.framed(12, 108, width, 13, BUTTON_FACE, GREEN);
    p.text(formatLine(buffer, charsToEdge(14), "Last loaded: %s", song.lastLoadedName.c_str()), 14,
           110);
  }

  p.text("[START] To save, [X] To go back", 0, 218);
  p.text(formatLine(buffer, charsToEdge(92), "%s", song.songName.c_str()), 92, 85);
}

}  // namespace

const char* formatLine(char (&buffer)[255], int maxChars, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (written < 0) {
    buffer[0] = '\0';
    return buffer;
  }
  const int keep = std::clamp(maxChars, 0, static_cast<int>(sizeof buffer) - 1);
  if (written > keep) buffer[keep] = '\0';
  return buffer;
}

int charsToEdge(int x) {
  // Rounded up: a character cut by the edge still shows its visible part.
  if (x >= SCREEN_WIDTH) return 0;
  return (SCREEN_WIDTH - x + 7) / 8;
}

RunningTime songRunningTime(int32_t bpm, int32_t lastPattern) {
  if (bpm <= 0) return {0, 0, 0};
  const float secondsPerPattern = ((60000.0f / static_cast<float>(bpm)) * 4.0f) / 1000.0f;
  const float total = secondsPerPattern * (static_cast<float>(lastPattern) + 1.0f);
  if (!(total >= 0.0f) || total > 2.0e9f) return {0, 0, 0};
  const float minutes = total / 60.0f;
  const float hours = minutes / 60.0f;
  return {static_cast<int32_t>(hours) % 24, static_cast<int32_t>(minutes) % 60,
          static_cast<int32_t>(total) % 60};
}

void composeScreen(Screen& screen, SDL_Surface* backBuffer, SDL_Surface* backgroundPicture,
                   const View& view, int32_t mode) {
  if (!backBuffer) return;
  const Song& song = view.song ? *view.song : emptySong();
  char buffer[255];
  Painter p(screen, backBuffer);

  if (backgroundPicture) {
    screen.blitWholeOn(backgroundPicture, backBuffer);
  } else {
    SDL_FillRect(backBuffer, nullptr, SDL_MapRGB(backBuffer->format, 0, 0, 0));
  }

  if (mode == 0) {
    drawHeader(p, view, song, buffer);
    drawRows(p, view, song, buffer);
  } else if (mode == 1) {
    if (view.filenameKeyboardOpen) {
      drawKeyboard(p, song, buffer);
    } else {
      drawPanel(p, view, song, buffer);
    }
  }
}

void drawInformationLine(Screen& screen, const View& view) {
  const Song& song = view.song ? *view.song : emptySong();
  char buffer[255];
  screen.text(formatLine(buffer, charsToEdge(92), "Pat:%i-16th:%i-LPB:%i-BPM:%i", view.currentPattern,
                         view.currentStep, song.linesPerBeat, song.bpm),
              92, 10);
}

void drawPlayhead(Screen& screen, int32_t currentStep) {
  const int x = currentStep == 0 ? 309 : 69 + 15 * currentStep;
  screen.fillRect(x, 42, 10, 3, PLAYHEAD.r, PLAYHEAD.g, PLAYHEAD.b);
}

void drawLatency(Screen& screen, int32_t latency) {
  char buffer[255];
  screen.text(formatLine(buffer, charsToEdge(208), "latency: %ims", latency), 208, 229);
}

}  // namespace quorvel
