// The filename keyboard's rules (filename_keyboard.cpp); whether it is up
// is part of the screens' state (ui/view.h), which the drawing reads.
#pragma once

#include <SDL.h>

namespace quorvel {

struct App;

// Asked for: its button was clicked, the message stage brings it up.
bool keyboardAsked(const App& app);
// Brought up over the menu panel.
bool keyboardOverMenu(const App& app);
bool keyboardB(App& app);
// The character a key types on the filename keyboard, or 0 (only the
// characters its on-screen keys offer; capitals type small letters).
char typedCharacter(const SDL_keysym& key);
// The filename keyboard is on screen (or takes it over in this pass).
bool keyboardShown(const App& app);
// A click on its keys, the backspace, the clear box and the last-loaded
// name.
void keyboardClick(App& app);
// The filename keyboard's typing, shared by its keys and the real keyboard.
void typeOnKeyboard(App& app, char c);
void eraseOnKeyboard(App& app);
// The message stage brings it up (or drops it when there is nothing to
// save).
void bringUpKeyboard(App& app);
// A desktop key while the keyboard is shown: typed or erased (-1), or the
// button it stands for here.
int keyboardKey(App& app, const SDL_keysym& key);

}  // namespace quorvel
