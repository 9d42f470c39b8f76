#include "app/sdl_seams.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>

#include "app/app.h"

#ifdef QUORVEL_X11_WARP
#include <SDL_syswm.h>
#endif

namespace quorvel {

namespace {

bool keyHeld(const Uint8* keys, SDLKey key) { return keys[key] != 0; }

bool isArrow(SDLKey key) {
  return key == SDLK_UP || key == SDLK_DOWN || key == SDLK_LEFT || key == SDLK_RIGHT;
}

bool keyboardHeld(int button, bool typing) {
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
    if (typing && !isArrow(b.key)) continue;
    if (b.button == button && keyHeld(keys, b.key)) return true;
  }
  return false;
}

}  // namespace

uint32_t SdlSeams::ticks() { return SDL_GetTicks(); }

bool SdlSeams::buttonHeld(int button) {
  if (joystick_ && SDL_JoystickGetButton(joystick_, button)) return true;
  return keyboardHeld(button, typing_);
}

uint8_t SdlSeams::mouseButtons() { return pointer_.held(SDL_GetMouseState(nullptr, nullptr)); }

WindowPoint surfaceToWindow(int x, int y, int surfaceW, int surfaceH, int windowW, int windowH) {
  if (surfaceW <= 0 || surfaceH <= 0 || windowW <= 0 || windowH <= 0) return {x, y};
  // The screen keeps its shape: the smaller of the two ratios, the rest of
  // the window split evenly as borders.
  const double scale =
      std::min(static_cast<double>(windowW) / surfaceW, static_cast<double>(windowH) / surfaceH);
  const double left = (windowW - surfaceW * scale) / 2;
  const double top = (windowH - surfaceH * scale) / 2;
  return {static_cast<int>(left + (x + 0.5) * scale), static_cast<int>(top + (y + 0.5) * scale)};
}

namespace {

#ifdef QUORVEL_X11_WARP
// Warps within our X window; false when SDL does not run on X11.
bool warpInX11Window(int x, int y) {
  SDL_Surface* video = SDL_GetVideoSurface();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!video || SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;
  if (!display || !window) return false;
  if (info.info.x11.lock_func) info.info.x11.lock_func();
  XWindowAttributes attributes;
  const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
  if (known) {
    const WindowPoint p =
        surfaceToWindow(x, y, video->w, video->h, attributes.width, attributes.height);
    XWarpPointer(display, None, window, 0, 0, 0, 0, p.x, p.y);
    XFlush(display);
  }
  if (info.info.x11.unlock_func) info.info.x11.unlock_func();
  return known;
}
#endif

}  // namespace

void SdlSeams::warpMouse(uint16_t x, uint16_t y) {
  // The program never clamps the pointer: a step left of 0 means left of
  // the screen, not 65534 pixels to the right.
  int onX = 0, onY = 0;
  pointer_.toDisplay(static_cast<int16_t>(x), static_cast<int16_t>(y), &onX, &onY);
#ifdef QUORVEL_X11_WARP
  if (warpInX11Window(onX, onY)) return;
#endif
  SDL_WarpMouse(static_cast<Uint16>(onX), static_cast<Uint16>(onY));
}

namespace {

// Key presses as SDL took them in, with the time: a small ring written by the
// event filter (on the thread that pumps events, the main one) and read as
// the presses come out of the queue.
struct KeyStamp {
  SDLKey key;
  uint32_t at;
};
std::array<KeyStamp, 64> keyStamps;
size_t stampsWritten = 0;
size_t stampsRead = 0;

int stampKeys(const SDL_Event* event) {
  if (event->type == SDL_KEYDOWN) {
    keyStamps[stampsWritten % keyStamps.size()] = {event->key.keysym.sym, SDL_GetTicks()};
    ++stampsWritten;
    if (stampsWritten - stampsRead > keyStamps.size())
      stampsRead = stampsWritten - keyStamps.size();
  }
  return 1;
}

}  // namespace

SdlSeams::SdlSeams() {
  if (DESKTOP_BUILD) SDL_SetEventFilter(stampKeys);
}

bool SdlSeams::pollEvent(SDL_Event* event) {
  do {
    if (SDL_PollEvent(event) == 0) return false;
  } while (!pointer_.toScreen(*event));
  eventTime_ = SDL_GetTicks();
  if (event->type == SDL_KEYDOWN) {
    // Stamps of presses SDL dropped after the filter are skipped over.
    while (stampsRead < stampsWritten) {
      const KeyStamp& s = keyStamps[stampsRead++ % keyStamps.size()];
      if (s.key == event->key.keysym.sym) {
        eventTime_ = s.at;
        break;
      }
    }
  }
  return true;
}

bool SdlSeams::watching() const {
  return std::any_of(wake_.begin(), wake_.end(), [](int fd) { return fd >= 0; });
}

bool SdlSeams::woken(int timeoutMs) const {
  if (!watching()) return false;
  std::array<pollfd, WAKE_SOURCES> fds;
  for (size_t i = 0; i < fds.size(); ++i) fds[i] = {wake_[i], POLLIN, 0};  // -1: left out
  return poll(fds.data(), fds.size(), timeoutMs) > 0;
}

namespace {

// An event waits in SDL's queue (this reads what the system has for it).
bool eventWaiting() { return SDL_PollEvent(nullptr) != 0; }

#ifdef QUORVEL_X11_WARP
// Waits until the X connection has something to read or `ms` have passed;
// false when SDL does not run on X11.
bool waitOnX11(uint32_t ms, const std::array<int, Seams::WAKE_SOURCES>& wake) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  if (!display) return false;
  if (info.info.x11.lock_func) info.info.x11.lock_func();
  // Xlib may hold events it read while answering a request: SDL takes them
  // on the next pass, without anything new on the connection.
  const int queued = XEventsQueued(display, QueuedAfterFlush);
  if (info.info.x11.unlock_func) info.info.x11.unlock_func();
  if (queued > 0) return true;
  std::array<pollfd, 1 + Seams::WAKE_SOURCES> fds;
  fds[0] = {ConnectionNumber(display), POLLIN, 0};
  for (size_t i = 0; i < wake.size(); ++i) fds[1 + i] = {wake[i], POLLIN, 0};  // -1: left out
  poll(fds.data(), fds.size(), static_cast<int>(std::min<uint32_t>(ms, INT_MAX)));
  return true;
}
#endif

}  // namespace

void SdlSeams::idle(uint32_t ms) {
  if (ms == 0 || eventWaiting() || woken(0)) return;
#ifdef QUORVEL_X11_WARP
  if (!joystick_ && waitOnX11(ms, wake_)) return;
#endif
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    const uint32_t waited = SDL_GetTicks() - start;
    if (waited >= ms) return;
    const uint32_t slice = std::min(ms - waited, EVENT_LOOK_MS);
    if (watching()) {
      if (woken(static_cast<int>(slice))) return;
    } else {
      SDL_Delay(slice);
    }
    if (eventWaiting()) return;
  }
}

#ifdef QUORVEL_X11_WARP
namespace {

void (*displayLostEnd)(void*) = nullptr;
void* displayLostContext = nullptr;
std::atomic<bool> displayLost{false};
thread_local bool endingHere = false;

// Xlib ends the program itself if this returns, so it never does. A broken
// connection found again while the end is under way (a second connection,
// or a call into Xlib on the way out) must not cut it short: on the thread
// making the end it can only end at once, on another it waits for the end.
int endOnLostConnection(Display*) {
  if (!displayLost.exchange(true)) {
    endingHere = true;
    if (displayLostEnd) displayLostEnd(displayLostContext);
    _exit(EXIT_DISPLAY_LOST);
  }
  if (!endingHere)
    for (;;) pause();
  _exit(EXIT_DISPLAY_LOST);
}

}  // namespace

void SdlSeams::onDisplayLost(void (*end)(void* context), void* context) {
  displayLostEnd = end;
  displayLostContext = context;
  XSetIOErrorHandler(endOnLostConnection);
}
#else
void SdlSeams::onDisplayLost(void (*)(void*), void*) {}
#endif

}  // namespace quorvel
