// The production seams: SDL's clock, joystick 0 plus the desktop keyboard,
// the mouse and the event queue.
#pragma once

#include <array>

#include "app/seams.h"

namespace quorvel {

// Where pixel (x, y) of a surfaceW x surfaceH screen lies in a window of
// windowW x windowH that shows the screen scaled to fit and centred: the
// middle of the scaled pixel, so that the window system reports it back as
// (x, y).
struct WindowPoint {
  int x;
  int y;
};
WindowPoint surfaceToWindow(int x, int y, int surfaceW, int surfaceH, int windowW, int windowH);

class SdlSeams : public Seams {
 public:
  uint32_t ticks() override;
  // Joystick button or the key standing in for it; a diagonal also reads as
  // held when its two arrow keys are.
  bool buttonHeld(int button) override;
  uint8_t mouseButtons() override;
  // In a scaled desktop window SDL_WarpMouse places the pointer at (x, y) of
  // the window, not of the screen it shows (SDL 1.2's compatibility layer
  // forgets the scaling), and the pointer jumps to a third of where it was
  // at 3x. Under X11 the warp is therefore made in window pixels directly.
  void warpMouse(uint16_t x, uint16_t y) override;
  bool pollEvent(SDL_Event* event) override;
  // Sleeps until an event arrives or `ms` have passed. Under X11 (and with
  // no joystick, whose events do not come through the window system) it
  // waits on the window system's connection, so an idle program is not woken
  // at all; elsewhere it sleeps in slices of EVENT_LOOK_MS and looks for an
  // event between them, as SDL 1.2's own SDL_WaitEvent does.
  // Waiting for a step is the same wait (the default idlePrecisely):
  // SDL_GetTicks counts whole milliseconds, so a wait of `ms` measured from
  // a reading of it never ends before the step's tick (unless an event ends
  // it, and the loop then waits again) and ends within it unless it
  // overshoots by the rest of a millisecond.
  void idle(uint32_t ms) override;
  static constexpr uint32_t EVENT_LOOK_MS = 10;
  void attachJoystick(SDL_Joystick* joystick) override { joystick_ = joystick; }
  // The pointer's events come in screen pixels, and warps go to display
  // ones; presses on the border around an enlarged screen are left out.
  void attachDisplay(const DisplayFit& fit) override { pointer_ = DisplayPointer(fit); }
  // While typing only the arrow keys still read as held buttons: "-" types a
  // minus instead of lowering the tempo.
  void setTyping(bool typing) override { typing_ = typing; }
  // A key press is stamped as SDL takes it from the window system, which
  // may be well before the pass that reads it (the loop waits, or draws).
  SdlSeams();
  uint32_t eventTime() override { return eventTime_; }
  void watchDescriptor(WakeSource source, int fd) override {
    wake_[static_cast<size_t>(source)] = fd;
  }
  // Under X11 through Xlib's I/O error handler, which is the process's
  // for every connection: SDL 2 (under sdl12-compat) holds two, one for
  // events and drawing, which the warps and the idle wait use too and which
  // sees a loss first (it is read every pass), and one for its own
  // requests; whichever breaks first makes the end, once. Xlib's own
  // handler calls exit(), whose destructors then run beside the audio and
  // preview threads.
  void onDisplayLost(void (*end)(void* context), void* context) override;

 private:
  // A wake descriptor is readable.
  bool woken(int timeoutMs) const;
  bool watching() const;
  uint32_t eventTime_ = 0;
  std::array<int, WAKE_SOURCES> wake_{-1, -1};
  SDL_Joystick* joystick_ = nullptr;
  bool typing_ = false;
  DisplayPointer pointer_;
};

}  // namespace quorvel
