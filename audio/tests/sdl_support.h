// Helpers of the tests that use SDL: the dummy driver and the device format.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "audio/tests/test_support.h"

namespace quorvel::testing {

// ctest sets it too; this covers running the binary by hand.
inline const bool dummyAudioDriver = (setenv("SDL_AUDIODRIVER", "dummy", 0), true);

// The format the device opens with on every target we ship.
inline SDL_AudioSpec deviceFormat() {
  SDL_AudioSpec audioSpec;
  std::memset(&audioSpec, 0, sizeof audioSpec);
  audioSpec.freq = 44100;
  audioSpec.format = AUDIO_S16LSB;
  audioSpec.channels = 2;
  audioSpec.samples = 256;
  return audioSpec;
}

}  // namespace quorvel::testing
