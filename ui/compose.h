// Screen composition: the pattern grid and the menu screen onto the back
// buffer, and the overlays drawn on every pass.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "song/song.h"
#include "ui/layout.h"
#include "ui/screen.h"
#include "ui/view.h"

namespace quorvel {

// Redraws all of backBuffer for `mode`, starting from the background picture
// (black when there is none).
void composeScreen(Screen& screen, SDL_Surface* backBuffer, SDL_Surface* backgroundPicture,
                   const View& view, ScreenMode mode);

// Overlays on the video surface.
void drawInformationLine(Screen& screen, const View& view);  // "Pat:..-16th:..-LPB:..-BPM:.."
void drawPlayhead(Screen& screen, int32_t currentStep);      // 10x3 at y 42
void drawLatency(Screen& screen, int32_t latency);           // "latency: %ims" at (208, 229)

// Where the tempo stands on the information line (see tempoArea).
Area tempoClickArea(const View& view);

// Running time of a song shown on the menu screen.
struct RunningTime {
  int32_t hours, minutes, seconds;
};
RunningTime songRunningTime(int32_t bpm, int32_t lastPattern);

// Formats into a 255-byte buffer like snprintf, keeping at most maxChars
// characters (and never more than the buffer holds), cut after a whole one.
const char* formatLine(char (&buffer)[255], int maxChars, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// How many 8-pixel characters fit from x to the right edge of the screen.
int charsToEdge(int x);

}  // namespace quorvel
