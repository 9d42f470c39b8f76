#include "app/sdl_seams.h"

#include <sched.h>

#include "app/app.h"

namespace quorvel {

namespace {

bool eventPending() {
  SDL_PumpEvents();
  SDL_Event peeked;
  return SDL_PeepEvents(&peeked, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0;
}

bool keyHeld(const Uint8* keys, SDLKey key) { return keys[key] != 0; }

bool keyboardHeld(int button) {
  const Uint8* keys = SDL_GetKeyState(nullptr);
  if (!keys) return false;
  const bool up = keyHeld(keys, SDLK_UP), down = keyHeld(keys, SDLK_DOWN);
  const bool left = keyHeld(keys, SDLK_LEFT), right = keyHeld(keys, SDLK_RIGHT);
  switch (button) {
    case BTN_UPLEFT: return up && left;
    case BTN_UPRIGHT: return up && right;
    case BTN_DOWNLEFT: return down && left;
    case BTN_DOWNRIGHT: return down && right;
    default: break;
  }
  for (const KeyBinding& b : KEY_BINDINGS) {
    if (b.button == button && keyHeld(keys, b.key)) return true;
  }
  return false;
}

}  // namespace

uint32_t SdlSeams::ticks() { return SDL_GetTicks(); }

bool SdlSeams::buttonHeld(int button) {
  if (joystick_ && SDL_JoystickGetButton(joystick_, button)) return true;
  return keyboardHeld(button);
}

uint8_t SdlSeams::mouseButtons() { return SDL_GetMouseState(nullptr, nullptr); }

void SdlSeams::warpMouse(uint16_t x, uint16_t y) { SDL_WarpMouse(x, y); }

bool SdlSeams::pollEvent(SDL_Event* event) { return SDL_PollEvent(event) != 0; }

void SdlSeams::idle(uint32_t ms) {
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    if (eventPending()) return;
    const uint32_t spent = SDL_GetTicks() - start;
    if (spent >= ms) return;
    const uint32_t left = ms - spent;
    SDL_Delay(left < IDLE_SLICE_MS ? left : IDLE_SLICE_MS);
  }
}

void SdlSeams::idlePrecisely(uint32_t ms) {
  const uint32_t end = SDL_GetTicks() + ms;
  if (ms > PRECISE_MARGIN_MS) idle(ms - PRECISE_MARGIN_MS);
  while (static_cast<int32_t>(end - SDL_GetTicks()) > 0) {
    if (eventPending()) return;
    sched_yield();
  }
}

}  // namespace quorvel
