// What the main loop reads from the outside world: time, held buttons, the
// mouse button state, events. Production reads SDL; tests script them.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "song/memory.h"
#include "ui/display_fit.h"

namespace quorvel {

// The exit status of a program whose display went away under it (the X
// server ended): the song kept for recovery, see Seams::onDisplayLost.
inline constexpr int EXIT_DISPLAY_LOST = 3;

// GP2X joystick button numbers.
enum Button : int {
  BTN_UP = 0,
  BTN_UPLEFT = 1,
  BTN_LEFT = 2,
  BTN_DOWNLEFT = 3,
  BTN_DOWN = 4,
  BTN_DOWNRIGHT = 5,
  BTN_RIGHT = 6,
  BTN_UPRIGHT = 7,
  BTN_START = 8,
  BTN_SELECT = 9,
  BTN_L = 10,
  BTN_R = 11,
  BTN_A = 12,
  BTN_B = 13,
  BTN_X = 14,
  BTN_Y = 15,
  BTN_VOLUP = 16,
  BTN_VOLDOWN = 17,
};

// The desktop keys standing in for the buttons: one table for the key
// presses and for the held buttons.
struct KeyBinding {
  SDLKey key;
  int button;
};
inline constexpr KeyBinding KEY_BINDINGS[] = {
    {SDLK_UP, BTN_UP},
    {SDLK_DOWN, BTN_DOWN},
    {SDLK_LEFT, BTN_LEFT},
    {SDLK_RIGHT, BTN_RIGHT},
    {SDLK_RETURN, BTN_START},
    {SDLK_SPACE, BTN_SELECT},
    {SDLK_b, BTN_B},
    {SDLK_x, BTN_X},
    {SDLK_ESCAPE, BTN_X},  // back, cancel: what a desktop user reaches for
    {SDLK_a, BTN_A},
    {SDLK_y, BTN_Y},
    {SDLK_l, BTN_L},
    {SDLK_r, BTN_R},
    {SDLK_PLUS, BTN_VOLUP},
    {SDLK_EQUALS, BTN_VOLUP},  // '+' without shift on most layouts
    {SDLK_KP_PLUS, BTN_VOLUP},
    {SDLK_MINUS, BTN_VOLDOWN},
    {SDLK_KP_MINUS, BTN_VOLDOWN},
};

// The button a desktop key stands in for, or -1.
constexpr int keyboardButton(SDLKey key) {
  for (const KeyBinding& b : KEY_BINDINGS)
    if (b.key == key) return b.button;
  return -1;
}

class Seams {
 public:
  virtual ~Seams() = default;
  virtual uint32_t ticks() = 0;                            // SDL_GetTicks
  virtual bool buttonHeld(int button) = 0;                 // joystick 0 (and the desktop keys)
  virtual SDLMod modState() { return SDL_GetModState(); }  // Shift, Ctrl... held
  virtual uint8_t mouseButtons() = 0;                      // SDL_GetMouseState's button mask
  virtual void warpMouse(uint16_t x, uint16_t y) = 0;      // SDL_WarpMouse
  virtual bool pollEvent(SDL_Event* event) = 0;            // SDL_PollEvent
  // Waits up to `ms` milliseconds (it may return early when an event
  // arrives).
  virtual void idle(uint32_t ms) = 0;
  // Like idle, but ending as close as possible to `ms` (a step falls due
  // then).
  virtual void idlePrecisely(uint32_t ms) { idle(ms); }
  // Hands the display the parts of the video surface that changed.
  virtual void updateRects(SDL_Surface* video, int count, SDL_Rect* rects) {
    SDL_UpdateRects(video, count, rects);
  }
  // The joystick the held buttons are read from (null: none).
  virtual void attachJoystick(SDL_Joystick* joystick) { (void)joystick; }
  // Where the screen lies on the display, which mouse events and warps are
  // in.
  virtual void attachDisplay(const DisplayFit& fit) { (void)fit; }
  // While the user types a file name, the keys that type are not buttons.
  virtual void setTyping(bool typing) { (void)typing; }
  // When the event pollEvent returned last arrived (ticks), which may be
  // before the pass read it.
  virtual uint32_t eventTime() { return ticks(); }
  // Desktop: a descriptor that becomes readable when another thread has
  // something for the loop (hits from the MIDI port, a decoded preview);
  // waits end when it does. -1: none from that source.
  enum class WakeSource { Midi, Preview };
  static constexpr int WAKE_SOURCES = 2;
  virtual void watchDescriptor(WakeSource source, int fd) {
    (void)source;
    (void)fd;
  }
  // Desktop: `end` is called, on the thread that found it and never to
  // return, when the connection to the window system breaks (the X server
  // ended or was killed). Nothing can be drawn or asked any more then: it
  // must end the program without touching the display; with none given the
  // program ends at once with EXIT_DISPLAY_LOST. Without a window system
  // (the handheld, tests) it is never called.
  virtual void onDisplayLost(void (*end)(void* context), void* context) {
    (void)end;
    (void)context;
  }
  // Bytes of memory the program can still take.
  virtual uint64_t availableMemory() { return quorvel::availableMemory(); }
};

}  // namespace quorvel
