// The production seams: SDL's clock, joystick 0 plus the desktop keyboard,
// the mouse and the event queue.
#pragma once

#include "app/seams.h"

namespace quorvel {

class SdlSeams : public Seams {
 public:
  uint32_t ticks() override;
  // Joystick button or the key standing in for it; a diagonal also reads as
  // held when its two arrow keys are.
  bool buttonHeld(int button) override;
  uint8_t mouseButtons() override;
  void warpMouse(uint16_t x, uint16_t y) override;
  bool pollEvent(SDL_Event* event) override;
  // Sleeps in slices of at most IDLE_SLICE_MS, returning as soon as an event
  // is queued or `ms` have passed.
  void idle(uint32_t ms) override;
  // Sleeps until PRECISE_MARGIN_MS before the end, then yields the processor
  // in a loop until SDL_GetTicks reaches it: a sleep on a busy machine can
  // overshoot by a millisecond or two, which would make the step late.
  void idlePrecisely(uint32_t ms) override;
  void attachJoystick(SDL_Joystick* joystick) override { joystick_ = joystick; }

  static constexpr uint32_t IDLE_SLICE_MS = 2;
  static constexpr uint32_t PRECISE_MARGIN_MS = 2;

 private:
  SDL_Joystick* joystick_ = nullptr;
};

}  // namespace quorvel
