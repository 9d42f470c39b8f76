// The SDL audio device and the callback that runs the mixer.
//
// Threads: the main thread owns the AudioEngine: it opens and closes the
// device, sets `song`, and changes the song's channels and bank and the
// voices only between lock() and unlock() (the step clock, clearing, adding
// and freeing). SDL's audio thread runs audioCallback, which reaches the
// engine through SDL's userdata and only reads the song and the levels and
// advances the voices; it takes no lock of its own, allocates nothing, logs
// nothing and touches no file. softClipping and `silenced` are single
// writes the callback reads without the lock; the side voices hand over
// through their own atomic words (side_voices.h).
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>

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
  // Voices heard as if their channel were muted, without the song's levels
  // changing (soloing the others); single byte writes, no lock.
  std::array<uint8_t, VOICE_COUNT> silenced{};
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
  // What the callback does for this engine: `len` bytes of the mixed song.
  void render(Uint8* stream, int len);
};

// The SDL callback: renders `len` bytes for the engine `userdata` points at
// (AudioEngine::open sets it); silence for none.
void audioCallback(void* userdata, Uint8* stream, int len);

// The device the program asks SDL for: 44.1 kHz 16-bit stereo in buffers of
// 256 frames, played by audioCallback for `engine`.
SDL_AudioSpec requestedSpec(AudioEngine* engine = nullptr);

}  // namespace quorvel
