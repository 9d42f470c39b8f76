// The rules of the lines at the foot of the grid and of the questions
// (open_lines.cpp); their state is in lines_state.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/lines_state.h"
#include "song/listing.h"
#include "ui/view.h"
#include "song/song.h"

namespace quorvel {

struct App;

bool sampleBrowserOpen(const App& app);
bool songBrowserOpen(const App& app);
bool deleteSelectorOpen(const App& app);
bool newSongQuestionOpen(const App& app);
bool copyLineOpen(const App& app);
bool pasteLineOpen(const App& app);
bool overwriteAsked(const App& app);
bool quitAsked(const App& app);
// The presses the lines take; true when the held-button check follows.
bool songBrowserB(App& app);
bool deleteSelectorB(App& app);
bool newSongQuestionB(App& app);
bool copyLineB(App& app);
bool copyLineX(App& app);
bool pasteLineB(App& app);
bool pasteLineX(App& app);
bool overwriteX(App& app);
bool quitX(App& app);
// What the open lines draw on the bottom line (the grid only).
void drawSampleBrowser(App& app);
void drawDeleteSelector(App& app);
void drawSongBrowser(App& app);
void drawNewSongQuestion(App& app);
void drawCopyLine(App& app);
void drawPasteLine(App& app);
// Up and down on the line that has a cursor.
void linesUp(OpenLines& lines);
void linesDown(OpenLines& lines, Song& song);
// The browsers' cursors, moved by the held d-pad.
void moveListCursor(App& app);
// Whether a line that shuts out the pointer is open.
bool pointerLinesOpen(const App& app);

}  // namespace quorvel
