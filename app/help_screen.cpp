// The desktop help screen: opened by F1 or "?", drawn over whatever is
// shown, and closed by the next key, button or click, which does nothing
// else.
#include "app/screens.h"
#include "ui/help.h"

namespace quorvel {

bool helpKey(App& app, const SDL_keysym& key) {
  if (key.sym != SDLK_F1 && key.unicode != '?') return false;
  app.help.open = true;
  return true;
}

bool helpEvent(App& app, const SDL_Event& event) {
  if (!app.help.open) return false;
  switch (event.type) {
    case SDL_MOUSEMOTION: followMouse(app, event.motion); break;
    case SDL_MOUSEBUTTONDOWN:
      // The button is still down: no painting until it comes up.
      if (event.button.button == SDL_BUTTON_LEFT) app.help.pressClosedIt = true;
      app.help.open = false;
      break;
    case SDL_KEYDOWN:
    case SDL_JOYBUTTONDOWN: app.help.open = false; break;
    case SDL_QUIT: app.running = false; break;
    default: break;
  }
  return true;
}

void drawHelpScreen(App& app) {
  if (app.help.open) drawHelp(*app.screen);
}

bool helpClosingPressHeld(App& app, bool leftHeld) {
  if (!app.help.pressClosedIt) return false;
  if (leftHeld) return true;
  app.help.pressClosedIt = false;
  return false;
}

}  // namespace quorvel
