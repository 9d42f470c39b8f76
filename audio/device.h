// The SDL audio device and the callback that runs the mixer.
#pragma once

#include <SDL.h>

#include <atomic>

#include "audio/side_voices.h"
#include "audio/voices.h"
#include "song/song.h"

namespace quorvel {

// Told when the main thread takes and releases the audio lock: how
// benchmarks and tests see how long it is held and what happens under it.
class LockObserver {
 public:
  virtual ~LockObserver() = default;
  virtual void taken() = 0;
  virtual void releasing() = 0;
};

// Everything the audio thread reads. The song's channels and bank change only
// under the audio lock; gains and softClipping are single integer writes.
struct AudioEngine {
  VoiceTable voices{};
  // Sounds outside the song, mixed after its voices.
  SideVoices side;
  const Song* song = nullptr;
  std::atomic<int32_t> softClipping{0};
  SDL_AudioSpec deviceSpec{};
  bool isOpen = false;
  LockObserver* lockObserver = nullptr;  // none in the program itself

  // Opens 44100 Hz S16LSB stereo, 256 frames; clears the voices and unpauses.
  // On failure prints "SDL_OpenAudio: %s\n" to standard output and returns false
  // (the program then ends with status 2).
  bool open();
  // Pause, then close; the side voices' samples are freed then. Safe to call
  // twice.
  void close();
  void lock();
  void unlock();
};

// The SDL callback: a thin wrapper over mixVoices for the engine opened last.
void audioCallback(void* userdata, Uint8* stream, int len);

// The device the program asks SDL for: 44.1 kHz 16-bit stereo in buffers of
// 256 frames, played by audioCallback.
SDL_AudioSpec requestedSpec();

}  // namespace quorvel
