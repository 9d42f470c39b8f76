// The mixer, in nanoseconds of CPU per voice-frame, on every path this
// processor runs, beside two peers measured in the same run, round after
// round in turn (the machine is shared, so only figures taken side by side
// compare):
//  - the floor (on x86 with AVX2): a bare AVX2 loop giving the same bytes for
//    the same voices, with none of the mixer's bookkeeping (edges, ends,
//    dispatch);
//  - SDL_MixAudio mixing as many 16-bit streams into a buffer of the same size;
//  - the portable paths once more from a copy of the mixer built at -O3
//    (audio/bench/mixer_o3): built with the package's flags (scripts/
//    bench_hardening.sh does), the benchmark shows what -O2 costs the loops
//    that cores without vectors run, beside their -O3 figure.
// Two kinds of sample data: a few short samples that stay in the caches, and
// one sample per voice, each candidate reading its own stretch of memory so
// that every buffer comes from main memory.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BENCH_X86 1
#endif

#include "audio/bench/mixer_o3/mixer_o3.h"
#include "audio/mixer.h"

namespace quorvel {
namespace {

constexpr int32_t BUFFER_FRAMES = 256;
constexpr int32_t BUFFER_BYTES = BUFFER_FRAMES * 4;

void noCallback(void*, Uint8*, int) {}

// CPU time of this thread: wall time says little on a shared machine.
double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// SDL_MixAudio mixes in the format of the open device.
bool openDummyDevice() {
  static bool opened = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_Init(SDL_INIT_AUDIO);
    // The device's thread stopped before exit, not torn down under it
    // (which crashes the program under qemu-user).
    std::atexit(SDL_Quit);
    SDL_AudioSpec audioSpec;
    std::memset(&audioSpec, 0, sizeof audioSpec);
    audioSpec.freq = 44100;
    audioSpec.format = AUDIO_S16LSB;
    audioSpec.channels = 2;
    audioSpec.samples = BUFFER_FRAMES;
    audioSpec.callback = noCallback;
    return SDL_OpenAudio(&audioSpec, nullptr) == 0;
  }();
  return opened;
}

// ---- The floor -------------------------------------------------------------

#ifdef BENCH_X86
// Every voice known to stay inside its data for the whole buffer: no edge
// cases, no end test, eight frames per step from one 32-byte load.
template <bool SHIFTED>
__attribute__((target("avx2"))) void floorMix(int16_t* frames, VoiceTable& voices,
                                              const Channel* channels, int32_t count,
                                              int32_t shift) {
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i one = _mm256_set1_epi16(1);
  const __m128i shiftCount = _mm_cvtsi32_si128(shift > 0 ? shift - 1 : 0);
  for (int32_t i = 0; i < count; ++i) {
    Voice& v = voices[static_cast<size_t>(i)];
    const uint32_t g = (static_cast<uint32_t>(channels[i].right) << 16) |
                       (static_cast<uint32_t>(channels[i].left) & 0xFFFF);
    const __m256i gains = _mm256_set1_epi32(static_cast<int32_t>(g));
    const uint8_t* data = v.sample->data.get();
    const bool backward = v.direction != 0;
    const uint8_t* src = backward ? data + v.position - 28 : data + v.position;
    const ptrdiff_t step = backward ? -32 : 32;
    for (int32_t f = 0; f < BUFFER_FRAMES; f += 8, src += step) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
      if (backward) x = _mm256_permutevar8x32_epi32(x, reverse);
      x = _mm256_shufflelo_epi16(x, _MM_SHUFFLE(2, 2, 0, 0));
      x = _mm256_shufflehi_epi16(x, _MM_SHUFFLE(2, 2, 0, 0));
      __m256i a = _mm256_or_si256(_mm256_srli_epi16(_mm256_mullo_epi16(x, gains), 8),
                                  _mm256_slli_epi16(_mm256_mulhi_epi16(x, gains), 8));
      a = _mm256_sub_epi16(a, one);
      __m256i* out = reinterpret_cast<__m256i*>(frames + 2 * f);
      __m256i b = _mm256_loadu_si256(out);
      if (SHIFTED) {
        b = _mm256_sra_epi16(
            _mm256_add_epi16(_mm256_and_si256(a, b), _mm256_srai_epi16(_mm256_xor_si256(a, b), 1)),
            shiftCount);
      } else {
        b = _mm256_adds_epi16(b, a);
      }
      _mm256_storeu_si256(out, b);
    }
    v.position += backward ? -BUFFER_BYTES : BUFFER_BYTES;
  }
}
bool floorAvailable() { return __builtin_cpu_supports("avx2"); }
#else
template <bool SHIFTED>
void floorMix(int16_t*, VoiceTable&, const Channel*, int32_t, int32_t) {}
bool floorAvailable() { return false; }
#endif

// ---- Sample data ----------------------------------------------------------------

enum class Memory { Cache, Ram };

// Random bytes, quickly: hundreds of megabytes are filled for the RAM case.
void fillRandom(uint8_t* p, size_t n, uint64_t seed) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(p + i, &x, 8);
  }
}

// The voices of every candidate start from the same placements, shifted into
// the candidate's own stretch of each sample.
struct Fixture {
  static constexpr int32_t CACHE_SAMPLES = 16;
  static constexpr uint32_t CACHE_SAMPLE_BYTES = 64 * 1024;  // 1 MB in all
  static constexpr int32_t CACHE_RESET = 8;                  // buffers before a rewind
  static constexpr int32_t RAM_RESET = 128;                  // 128 KB per voice and candidate

  Memory memory;
  int32_t voiceCount;
  int32_t candidates;
  int32_t resetEvery;
  uint32_t stretch;  // bytes of a sample each candidate has for itself
  std::vector<std::unique_ptr<Sample>> samples;
  std::vector<Channel> channels;
  std::vector<VoiceTable> starts;  // by candidate

  Fixture(Memory mem, int32_t voices, int32_t candidateCount)
      : memory(mem), voiceCount(voices), candidates(candidateCount) {
    std::mt19937 rng(7);
    resetEvery = memory == Memory::Cache ? CACHE_RESET : RAM_RESET;
    int32_t sampleCount = memory == Memory::Cache ? CACHE_SAMPLES : voices;
    uint32_t room = static_cast<uint32_t>(resetEvery * BUFFER_BYTES);
    stretch = memory == Memory::Cache ? CACHE_SAMPLE_BYTES : room + 128;
    uint32_t sampleBytes =
        memory == Memory::Cache ? CACHE_SAMPLE_BYTES : stretch * static_cast<uint32_t>(candidates);
    for (int32_t i = 0; i < sampleCount; ++i) {
      auto s = std::make_unique<Sample>();
      s->length = sampleBytes;
      s->data = std::make_unique<uint8_t[]>(sampleBytes);
      fillRandom(s->data.get(), sampleBytes, static_cast<uint64_t>(i) + 1);
      samples.push_back(std::move(s));
    }
    VoiceTable start{};
    for (int32_t i = 0; i < voices; ++i) {
      Channel ch;
      ch.left = static_cast<int32_t>(rng() % 255);
      ch.right = static_cast<int32_t>(rng() % 255);
      channels.push_back(ch);
      // Every kind of placement a song makes: forward and backward, at a
      // frame start or at an offset of 4k + 2, with room for the buffers
      // before the rewind.
      bool backward = i % 3 == 2;
      uint32_t slack = memory == Memory::Cache ? CACHE_SAMPLE_BYTES - room - 64 : 32;
      int32_t position = static_cast<int32_t>(rng() % slack / 4 * 4) + (i % 4 == 1 ? 2 : 0) +
                         (backward ? static_cast<int32_t>(room) + 28 : 0);
      start[static_cast<size_t>(i)] = Voice{samples[static_cast<size_t>(i % sampleCount)].get(),
                                            position, backward ? 1 : 0, backward ? 1 : 0};
    }
    for (int32_t c = 0; c < candidates; ++c) {
      VoiceTable t = start;
      if (memory == Memory::Ram) {
        for (int32_t i = 0; i < voices; ++i) {
          t[static_cast<size_t>(i)].position += static_cast<int32_t>(stretch) * c;
        }
      }
      starts.push_back(t);
    }
  }
};

// ---- Candidates ---------------------------------------------------------------

struct Candidate {
  enum Kind { Mixer, MixerO3, Floor, Sdl };
  Candidate(std::string n, Kind k, MixPath p = MixPath::PortableWords)
      : name(std::move(n)), kind(k), path(p) {}
  std::string name;
  Kind kind;
  MixPath path;
  VoiceTable voices{};
  int32_t sinceReset = 0;
  std::vector<double> nsPerVoiceFrame;  // one figure per round
};

void runOnce(Candidate& c, const Fixture& fx, int32_t index, int16_t* out, int32_t shift) {
  if (++c.sinceReset >= fx.resetEvery) {
    c.voices = fx.starts[static_cast<size_t>(index)];
    c.sinceReset = 0;
  }
  std::memset(out, 0, BUFFER_BYTES);
  switch (c.kind) {
    case Candidate::Mixer:
      mixVoicesOn(c.path, out, BUFFER_FRAMES, c.voices, fx.channels.data(), fx.voiceCount, shift);
      break;
    case Candidate::MixerO3:
      mixer_o3::mixVoicesOn(c.path, out, BUFFER_FRAMES, c.voices, fx.channels.data(), fx.voiceCount,
                            shift);
      break;
    case Candidate::Floor:
      (shift ? floorMix<true> : floorMix<false>)(out, c.voices, fx.channels.data(), fx.voiceCount,
                                                 shift);
      break;
    case Candidate::Sdl:
      // The same amount of data per stream, read forward from where the
      // voice would read.
      for (int32_t i = 0; i < fx.voiceCount; ++i) {
        Voice& v = c.voices[static_cast<size_t>(i)];
        int32_t from = (v.direction ? v.position - BUFFER_BYTES + 4 : v.position) & ~1;
        SDL_MixAudio(reinterpret_cast<Uint8*>(out), v.sample->data.get() + from, BUFFER_BYTES,
                     SDL_MIX_MAXVOLUME);
        v.position += v.direction ? -BUFFER_BYTES : BUFFER_BYTES;
      }
      break;
  }
  benchmark::DoNotOptimize(out);
  benchmark::ClobberMemory();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_Mixer(benchmark::State& state, Memory memory) {
  int32_t voiceCount = static_cast<int32_t>(state.range(0));
  int32_t shift = static_cast<int32_t>(state.range(1));

  std::vector<Candidate> cands;
  for (MixPath p : ALL_MIX_PATHS) {
    if (mixPathAvailable(p)) cands.emplace_back(mixPathName(p), Candidate::Mixer, p);
  }
  for (MixPath p : {MixPath::PortableWords, MixPath::PortableHalfwords}) {
    cands.emplace_back(std::string(mixPathName(p)) + "-O3", Candidate::MixerO3, p);
  }
  if (floorAvailable()) cands.emplace_back("floor", Candidate::Floor);
  if (openDummyDevice()) cands.emplace_back("SDL_MixAudio", Candidate::Sdl);
  Fixture fx(memory, voiceCount, static_cast<int32_t>(cands.size()));
  for (size_t c = 0; c < cands.size(); ++c) cands[c].voices = fx.starts[c];

  // Every candidate but SDL must give the reference's bytes for this fixture.
  {
    alignas(32) int16_t want[BUFFER_FRAMES * 2] = {};
    VoiceTable v = fx.starts[0];
    mixVoicesReference(want, BUFFER_FRAMES, v, fx.channels.data(), voiceCount, shift);
    for (size_t c = 0; c < cands.size(); ++c) {
      if (cands[c].kind == Candidate::Sdl) continue;
      Candidate probe = cands[c];
      probe.voices = fx.starts[0];
      alignas(32) int16_t got[BUFFER_FRAMES * 2];
      runOnce(probe, fx, 0, got, shift);
      if (std::memcmp(want, got, sizeof got) != 0) {
        state.SkipWithError((cands[c].name + " differs from the reference mixer").c_str());
        return;
      }
    }
  }

  // Each round runs every candidate in turn for about the same work.
  int32_t buffersPerRound = std::max(1, 2048 / voiceCount);
  alignas(32) int16_t out[BUFFER_FRAMES * 2];
  size_t round = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < cands.size(); ++k) {
      size_t c = (k + round) % cands.size();  // no candidate always goes first
      double t0 = cpuSeconds();
      for (int32_t b = 0; b < buffersPerRound; ++b) {
        runOnce(cands[c], fx, static_cast<int32_t>(c), out, shift);
      }
      double seconds = cpuSeconds() - t0;
      cands[c].nsPerVoiceFrame.push_back(seconds * 1e9 /
                                         (double(buffersPerRound) * voiceCount * BUFFER_FRAMES));
    }
    ++round;
  }

  double active = 0, floorNs = 0, sdl = 0, sse2 = 0, neon = 0, words = 0, halfwords = 0;
  double wordsO3 = 0, halfwordsO3 = 0;
  for (const Candidate& c : cands) {
    double ns = median(c.nsPerVoiceFrame);
    state.counters["ns_" + c.name] = ns;
    if (c.kind == Candidate::Floor) floorNs = ns;
    if (c.kind == Candidate::Sdl) sdl = ns;
    if (c.kind == Candidate::Mixer && c.path == activeMixPath()) active = ns;
    if (c.kind == Candidate::Mixer && c.path == MixPath::Sse2) sse2 = ns;
    if (c.kind == Candidate::Mixer && c.path == MixPath::Neon) neon = ns;
    if (c.kind == Candidate::Mixer && c.path == MixPath::PortableWords) words = ns;
    if (c.kind == Candidate::Mixer && c.path == MixPath::PortableHalfwords) halfwords = ns;
    if (c.kind == Candidate::MixerO3 && c.path == MixPath::PortableWords) wordsO3 = ns;
    if (c.kind == Candidate::MixerO3 && c.path == MixPath::PortableHalfwords) halfwordsO3 = ns;
  }
  // This build's portable loops against the same loops at -O3 (1.00: no cost).
  if (wordsO3 > 0) state.counters["portable-words_per_O3"] = words / wordsO3;
  if (halfwordsO3 > 0) state.counters["portable-halfwords_per_O3"] = halfwords / halfwordsO3;
  if (floorNs > 0) state.counters["active_per_floor"] = active / floorNs;
  if (sse2 > 0) state.counters["portable_per_sse2"] = words / sse2;
  // Against the faster portable loop: the one a core without NEON would take.
  if (neon > 0) state.counters["portable_per_neon"] = std::min(words, halfwords) / neon;
  if (sdl > 0) state.counters["x_faster_than_SDL"] = sdl / active;
  state.SetLabel(std::string("active ") + mixPathName(activeMixPath()));
}

BENCHMARK_CAPTURE(BM_Mixer, cache, Memory::Cache)
    ->ArgNames({"voices", "softClipping"})
    ->Args({1, 0})
    ->Args({64, 0})
    ->Args({512, 0})
    ->Args({512, 1})
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Mixer, ram, Memory::Ram)
    ->ArgNames({"voices", "softClipping"})
    ->Args({512, 0})
    ->MinTime(1.0);

}  // namespace
}  // namespace quorvel
