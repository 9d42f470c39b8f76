// Screen composition: the pattern grid (mode 0) and the menu screen (mode 1)
// onto the back buffer, and the overlays drawn on every pass.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "song/song.h"
#include "song/step_kind.h"
#include "ui/screen.h"

namespace quorvel {

// What composition shows besides the song. The application fills it from its
// own state before each composition.
struct View {
  const Song* song = nullptr;
  int32_t currentPattern = 0;
  int32_t currentStep = 0;
  int32_t firstVisibleChannel = 0;
  StepTool stepTool = StepTool::Note;
  int32_t offsetPercent = 0;
  int32_t adjustVolume = -1;
  int32_t adjustLeft = -1;
  int32_t adjustRight = -1;
  // menu screen
  bool filenameKeyboardOpen = false;
  int32_t configRow = -1;
  int32_t globalVolume = 128;
  int32_t softClipping = 0;
  int32_t loopPattern = 1;
  int32_t loopSong = 0;
  int32_t muteAll = 0;
  int32_t randomTarget = -1;
  int32_t randomKind = 1;
};

// Redraws all of backBuffer for `mode` (0 grid, 1 menu screen), starting from
// the background picture (black when there is none).
void composeScreen(Screen& screen, SDL_Surface* backBuffer, SDL_Surface* backgroundPicture,
                   const View& view, int32_t mode);

// Overlays on the video surface.
void drawInformationLine(Screen& screen, const View& view);  // "Pat:..-16th:..-LPB:..-BPM:.."
void drawPlayhead(Screen& screen, int32_t currentStep);      // 10x3 at y 42
void drawLatency(Screen& screen, int32_t latency);          // "latency: %ims" at (208, 229)

// Running time of a song shown on the menu screen.
struct RunningTime {
  int32_t hours, minutes, seconds;
};
RunningTime songRunningTime(int32_t bpm, int32_t lastPattern);

// Formats into a 255-byte buffer like snprintf, keeping at most maxChars
// characters (and never more than the buffer holds).
const char* formatLine(char (&buffer)[255], int maxChars, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// How many 8-pixel characters fit from x to the right edge of the screen.
int charsToEdge(int x);

}  // namespace quorvel
