// The screens and the overlays over them, one unit each. Every unit answers
// the same few questions: whether it is open, what B, X and a click do while
// it takes them, what it draws, and (where it has any) what held buttons and
// keys do. press_order.h declares which unit takes which press first.
//
// A unit is a set of free functions over the App rather than an object with
// virtual calls: the order table holds plain function pointers, so it can be
// a constexpr table checked at compile time like the layout's, and a pass
// takes nothing from the heap to route a press.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "app/app.h"

namespace quorvel {

// Whatever is asked: the last unit of each order takes the press.
inline bool always(const App&) { return true; }

// ---- the open lines at the foot of the grid (open_lines.cpp) ----
bool sampleBrowserOpen(const App& app);
bool songBrowserOpen(const App& app);
bool deleteSelectorOpen(const App& app);
bool newSongQuestionOpen(const App& app);
bool copyLineOpen(const App& app);
bool pasteLineOpen(const App& app);
bool overwriteAsked(const App& app);
bool quitAsked(const App& app);
// The presses the lines take; true when the held-button check follows.
bool sampleBrowserB(App& app);
bool sampleBrowserX(App& app);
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
void linesUp(App& app);
void linesDown(App& app);
// The browsers' cursors, moved by the held d-pad.
void moveListCursor(App& app);
// Whether a line that shuts out the pointer is open.
bool pointerLinesOpen(const App& app);

// ---- the pattern grid (grid_screen.cpp) ----
bool gridShown(const App& app);
bool gridWithoutChannels(const App& app);
bool clipboardEmpty(const App& app);
bool gridB(App& app);
bool gridClickPress(App& app);
bool gridNothingToPasteX(App& app);
bool gridOpenPasteX(App& app);
// The volume keys on the grid: the selected level, the offset or the tempo.
void gridVolumeKey(App& app, int32_t delta);
// The mouse wheel scrolls the channels.
void gridWheel(App& app, int button);
// Back to the plain grid from whatever is open; the X of most units.
bool closeToGrid(App& app);

// ---- the configuration panel (menu_panel.cpp) ----
bool menuShown(const App& app);
bool menuB(App& app);
// The volume keys on the selected row of the panel.
void menuVolumeKey(App& app, int32_t delta);

// ---- the filename keyboard (filename_keyboard.cpp) ----
// Asked for: its button was clicked, the message stage brings it up.
bool keyboardAsked(const App& app);
// Brought up over the menu panel.
bool keyboardOverMenu(const App& app);
bool keyboardB(App& app);
// The message stage brings it up (or drops it when there is nothing to
// save).
void bringUpKeyboard(App& app);
// A desktop key while the keyboard is shown: typed or erased (-1), or the
// button it stands for here.
int keyboardKey(App& app, const SDL_keysym& key);

// ---- the desktop help screen (help_screen.cpp) ----
// F1 or "?" opens it; true when the key did.
bool helpKey(App& app, const SDL_keysym& key);
// While it is shown it takes every event; true when it took this one.
bool helpEvent(App& app, const SDL_Event& event);
void drawHelpScreen(App& app);
// The left press that closed the help screen is still held: it paints
// nothing. True while it is.
bool helpClosingPressHeld(App& app, bool leftHeld);

// The pointer follows the mouse, and the program knows where SDL's mouse is.
void followMouse(App& app, const SDL_MouseMotionEvent& motion);

}  // namespace quorvel
