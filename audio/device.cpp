#include "audio/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/output.h"

namespace quorvel {

namespace {

// The engine whose device is open. The callback gets no userdata, so the
// pointer is set before SDL_OpenAudio starts the audio thread.
AudioEngine* activeEngine = nullptr;

}  // namespace

SDL_AudioSpec requestedSpec() {
  SDL_AudioSpec audioSpec{};
  audioSpec.freq = 44100;
  audioSpec.format = AUDIO_S16LSB;
  audioSpec.channels = 2;
  audioSpec.samples = 256;
  audioSpec.callback = audioCallback;
  audioSpec.userdata = nullptr;
  return audioSpec;
}

bool AudioEngine::open() {
  if (isOpen) return true;
  activeEngine = this;
  SDL_AudioSpec requested = requestedSpec();
  if (SDL_OpenAudio(&requested, &deviceSpec) < 0) {
    activeEngine = nullptr;
    std::printf("SDL_OpenAudio: %s\n", SDL_GetError());
    std::fflush(stdout);
    return false;
  }
  // The mixer writes signed 16-bit stereo. Should the device settle on
  // anything else, reopen it and let SDL convert from the requested format.
  if (deviceSpec.format != AUDIO_S16LSB || deviceSpec.channels != 2) {
    SDL_CloseAudio();
    requested = requestedSpec();
    if (SDL_OpenAudio(&requested, nullptr) < 0) {
      activeEngine = nullptr;
      std::printf("SDL_OpenAudio: %s\n", SDL_GetError());
      std::fflush(stdout);
      return false;
    }
    deviceSpec = requestedSpec();
  }
  isOpen = true;
  clearVoices(voices);
  SDL_PauseAudio(0);
  return true;
}

void AudioEngine::close() {
  if (!isOpen) return;
  SDL_PauseAudio(1);
  SDL_CloseAudio();
  isOpen = false;
  if (activeEngine == this) activeEngine = nullptr;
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

void audioCallback(void*, Uint8* stream, int len) {
  if (!stream || len <= 0) return;
  AudioEngine* engine = activeEngine;
  if (!engine) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  const Channel* channels = nullptr;
  int32_t count = 0;
  if (engine->song) {
    channels = engine->song->channels.data();
    count = static_cast<int32_t>(std::min<size_t>(engine->song->channels.size(), VOICE_COUNT));
  }
  int32_t softClipping = engine->softClipping.load(std::memory_order_relaxed);
  renderOutput(stream, len, engine->voices, channels, count, softClipping, &engine->side);
}

}  // namespace quorvel
