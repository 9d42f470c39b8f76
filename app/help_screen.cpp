// The desktop help screen: opened by F1 or "?", drawn over whatever is
// shown, paged with the page keys, and closed by any other key, button or
// click, which does nothing else.
#include "app/help_screen.h"

#include "app/app.h"
#include "ui/help.h"

namespace quorvel {

bool helpKey(HelpState& help, const SDL_keysym& key) {
  if (key.sym != SDLK_F1 && key.unicode != '?') return false;
  help.open = true;
  help.page = 0;
  return true;
}

namespace {

// A page key turns the page; false for any other key. Turning on from the
// last page closes the help, so paging on is always a way out.
bool turnPage(HelpState& help, SDLKey key) {
  switch (key) {
    case SDLK_PAGEDOWN:
    case SDLK_RIGHT:
    case SDLK_DOWN:
      if (++help.page >= helpPageCount()) help.open = false;
      return true;
    case SDLK_PAGEUP:
    case SDLK_LEFT:
    case SDLK_UP:
      if (help.page > 0) --help.page;
      return true;
    default: return false;
  }
}

}  // namespace

bool helpEvent(App& app, const SDL_Event& event) {
  if (!app.help.open) return false;
  switch (event.type) {
    case SDL_MOUSEMOTION: followMouse(app.pointer, event.motion); break;
    case SDL_MOUSEBUTTONDOWN:
      // The button is still down: no painting until it comes up.
      if (event.button.button == SDL_BUTTON_LEFT) app.help.pressClosedIt = true;
      app.help.open = false;
      break;
    case SDL_KEYDOWN:
      if (!turnPage(app.help, event.key.keysym.sym)) app.help.open = false;
      break;
    case SDL_JOYBUTTONDOWN: app.help.open = false; break;
    case SDL_QUIT: app.running = false; break;
    default: break;
  }
  return true;
}

void drawHelpScreen(HelpState& help, Screen& screen) {
  if (help.open) drawHelp(screen, help.page);
}

bool helpClosingPressHeld(HelpState& help, bool leftHeld) {
  if (!help.pressClosedIt) return false;
  if (leftHeld) return true;
  help.pressClosedIt = false;
  return false;
}

}  // namespace quorvel
