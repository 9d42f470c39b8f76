#include "audio/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/output.h"

namespace quorvel {

SDL_AudioSpec requestedSpec(AudioEngine* engine) {
  SDL_AudioSpec audioSpec{};
  audioSpec.freq = 44100;
  audioSpec.format = AUDIO_S16LSB;
  audioSpec.channels = 2;
  audioSpec.samples = 256;
  audioSpec.callback = audioCallback;
  audioSpec.userdata = engine;
  return audioSpec;
}

bool AudioEngine::open() {
  if (isOpen) return true;
  // The callback reaches this engine through SDL's userdata: set before
  // SDL_OpenAudio starts the audio thread, fixed until the device closes.
  SDL_AudioSpec requested = requestedSpec(this);
  if (SDL_OpenAudio(&requested, &deviceSpec) < 0) {
    std::printf("SDL_OpenAudio: %s\n", SDL_GetError());
    std::fflush(stdout);
    return false;
  }
  // The mixer writes signed 16-bit stereo. Should the device settle on
  // anything else, reopen it and let SDL convert from the requested format.
  if (deviceSpec.format != AUDIO_S16LSB || deviceSpec.channels != 2) {
    SDL_CloseAudio();
    requested = requestedSpec(this);
    if (SDL_OpenAudio(&requested, nullptr) < 0) {
      std::printf("SDL_OpenAudio: %s\n", SDL_GetError());
      std::fflush(stdout);
      return false;
    }
    deviceSpec = requestedSpec(this);
  }
  isOpen = true;
  // The audio thread runs from SDL_OpenAudio on: the voices are cleared
  // under its lock, which also hands them over to it.
  SDL_LockAudio();
  clearVoices(voices);
  SDL_UnlockAudio();
  SDL_PauseAudio(0);
  return true;
}

void AudioEngine::close() {
  if (!isOpen) return;
  SDL_PauseAudio(1);
  SDL_CloseAudio();
  isOpen = false;
  side.freeAll();
}

void AudioEngine::lock() {
  if (isOpen) SDL_LockAudio();
  if (lockObserver) lockObserver->taken();
}

void AudioEngine::unlock() {
  if (lockObserver) lockObserver->releasing();
  if (isOpen) SDL_UnlockAudio();
}

void audioCallback(void* userdata, Uint8* stream, int len) {
  if (!stream || len <= 0) return;
  AudioEngine* engine = static_cast<AudioEngine*>(userdata);
  if (!engine) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  engine->render(stream, len);
}

void AudioEngine::render(Uint8* stream, int len) {
  const Channel* channels = nullptr;
  int32_t count = 0;
  if (song) {
    channels = song->channels.data();
    count = static_cast<int32_t>(std::min<size_t>(song->channels.size(), VOICE_COUNT));
  }
  int32_t clipping = softClipping.load(std::memory_order_relaxed);
  renderOutput(stream, len, voices, channels, count, clipping, silenced.data(), &side);
}

}  // namespace quorvel
