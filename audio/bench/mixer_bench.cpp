// The mixer against SDL's own SDL_MixAudio mixing as many 16-bit streams into
// a buffer of the same size, in nanoseconds per voice-frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "audio/mixer.h"

namespace quorvel {
namespace {

constexpr int32_t BUFFER_FRAMES = 256;
constexpr int32_t BUFFER_BYTES = BUFFER_FRAMES * 4;
constexpr int32_t SAMPLE_COUNT = 16;
constexpr uint32_t SAMPLE_BYTES = 44100 * 4;  // one second each
constexpr int32_t RESET_EVERY = 64;           // buffers before the voices are rewound

void noCallback(void*, Uint8*, int) {}

// CPU time of this thread: the machine is shared, so wall time says little.
double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// SDL_MixAudio mixes in the format of the open device.
void openDummyDevice() {
  static bool opened = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_Init(SDL_INIT_AUDIO);
    SDL_AudioSpec audioSpec;
    std::memset(&audioSpec, 0, sizeof audioSpec);
    audioSpec.freq = 44100;
    audioSpec.format = AUDIO_S16LSB;
    audioSpec.channels = 2;
    audioSpec.samples = BUFFER_FRAMES;
    audioSpec.callback = noCallback;
    return SDL_OpenAudio(&audioSpec, nullptr) == 0;
  }();
  if (!opened) std::abort();
}

struct Fixture {
  std::vector<std::unique_ptr<Sample>> samples;
  std::vector<Channel> channels;
  VoiceTable start{};

  explicit Fixture(int32_t voiceCount) {
    std::mt19937 rng(7);
    for (int32_t i = 0; i < SAMPLE_COUNT; ++i) {
      auto s = std::make_unique<Sample>();
      s->length = SAMPLE_BYTES;
      s->data = std::make_unique<uint8_t[]>(SAMPLE_BYTES);
      for (uint32_t b = 0; b < SAMPLE_BYTES; ++b) s->data[b] = static_cast<uint8_t>(rng());
      samples.push_back(std::move(s));
    }
    for (int32_t i = 0; i < voiceCount; ++i) {
      Channel ch;
      ch.left = static_cast<int32_t>(rng() % 255);
      ch.right = static_cast<int32_t>(rng() % 255);
      channels.push_back(ch);
      // Every kind of placement a song makes: forward and backward, at a
      // frame start or at an offset of 4k + 2, room for RESET_EVERY buffers.
      bool backward = i % 3 == 2;
      int32_t room = RESET_EVERY * BUFFER_BYTES;
      int32_t position = static_cast<int32_t>(rng() % (SAMPLE_BYTES - 2 * room) / 4 * 4) +
                         (i % 4 == 1 ? 2 : 0) + (backward ? room : 0);
      start[static_cast<size_t>(i)] =
          Voice{samples[static_cast<size_t>(i % SAMPLE_COUNT)].get(), position, backward ? 1 : 0,
                backward ? 1 : 0};
    }
  }
};

double sdlNsPerVoiceFrame(int32_t streams);

void BM_MixVoices(benchmark::State& state) {
  int32_t voiceCount = static_cast<int32_t>(state.range(0));
  int32_t softClipping = static_cast<int32_t>(state.range(1));
  Fixture fx(voiceCount);
  VoiceTable voices = fx.start;
  alignas(16) int16_t out[BUFFER_FRAMES * 2];
  int32_t sinceReset = 0;
  double t0 = cpuSeconds();
  for (auto _ : state) {
    if (++sinceReset == RESET_EVERY) {
      voices = fx.start;
      sinceReset = 0;
    }
    std::memset(out, 0, sizeof out);
    mixVoices(out, BUFFER_FRAMES, voices, fx.channels.data(), voiceCount, softClipping);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  double seconds = cpuSeconds() - t0;
  double voiceFrames = static_cast<double>(state.iterations()) * voiceCount * BUFFER_FRAMES;
  double ns = seconds * 1e9 / voiceFrames;
  state.counters["ns_per_voice_frame"] = ns;
  state.counters["x_faster_than_SDL_MixAudio"] = sdlNsPerVoiceFrame(voiceCount) / ns;
}

// N streams of 16-bit stereo, each BUFFER_BYTES long, mixed into one buffer.
struct SdlStreams {
  std::vector<std::vector<Uint8>> streams;
  explicit SdlStreams(int32_t count) {
    std::mt19937 rng(7);
    for (int32_t i = 0; i < count; ++i) {
      std::vector<Uint8> s(BUFFER_BYTES);
      for (Uint8& b : s) b = static_cast<Uint8>(rng());
      streams.push_back(std::move(s));
    }
  }
  void mix(Uint8* out) const {
    for (const auto& s : streams) SDL_MixAudio(out, s.data(), BUFFER_BYTES, SDL_MIX_MAXVOLUME);
  }
};

// Measured once per stream count for the ratio, outside any benchmark loop.
double sdlNsPerVoiceFrame(int32_t streams) {
  static std::map<int32_t, double> measured;
  auto found = measured.find(streams);
  if (found != measured.end()) return found->second;
  openDummyDevice();
  SdlStreams sdl(streams);
  alignas(16) Uint8 out[BUFFER_BYTES];
  int64_t rounds = 0;
  double t0 = cpuSeconds();
  double seconds = 0;
  while (seconds < 0.3) {
    std::memset(out, 0, sizeof out);
    sdl.mix(out);
    benchmark::DoNotOptimize(out);
    ++rounds;
    seconds = cpuSeconds() - t0;
  }
  double ns = seconds * 1e9 / (static_cast<double>(rounds) * streams * BUFFER_FRAMES);
  measured[streams] = ns;
  return ns;
}

void BM_SDL_MixAudio(benchmark::State& state) {
  openDummyDevice();
  int32_t streams = static_cast<int32_t>(state.range(0));
  SdlStreams sdl(streams);
  alignas(16) Uint8 out[BUFFER_BYTES];
  double t0 = cpuSeconds();
  for (auto _ : state) {
    std::memset(out, 0, sizeof out);
    sdl.mix(out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  double seconds = cpuSeconds() - t0;
  state.counters["ns_per_voice_frame"] =
      seconds * 1e9 / (static_cast<double>(state.iterations()) * streams * BUFFER_FRAMES);
}

BENCHMARK(BM_SDL_MixAudio)->ArgName("streams")->Arg(1)->Arg(64)->Arg(512);
BENCHMARK(BM_MixVoices)
    ->ArgNames({"voices", "softClipping"})
    ->Args({1, 0})
    ->Args({64, 0})
    ->Args({512, 0})
    ->Args({512, 1});

}  // namespace
}  // namespace quorvel
