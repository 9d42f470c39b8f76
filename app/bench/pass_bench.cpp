// Cost of one pass of the main loop: a quiet one, and one in which a step
// falls due for many channels.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>
#include <fstream>

#include "app/app.h"
#include "app/bench/bench_app.h"
#include "bench/heap_counter.h"

namespace quorvel {
namespace {

// Heap calls of the passes timed so far, per pass (malloc and operator new
// on the main thread; see heap_counter.h).
struct PassHeapCalls {
  int64_t start = bench::heapCallsOnThisThread();
  void report(benchmark::State& state) const {
    state.counters["heap_calls_per_pass"] =
        benchmark::Counter(static_cast<double>(bench::heapCallsOnThisThread() - start) /
                           static_cast<double>(state.iterations() ? state.iterations() : 1));
    state.counters["malloc_counted"] = bench::heapCallsIncludeMalloc() ? 1 : 0;
  }
};

// What the passes timed so far handed to the display, per pass, and how
// many rows they compared with what it shows.
struct PassDisplay {
  const ShownFrame& shown;
  uint64_t bytes = shown.bytesShown;
  uint64_t rows = shown.rowsCompared;
  void report(benchmark::State& state) const {
    const double passes = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["shown_bytes_per_pass"] = static_cast<double>(shown.bytesShown - bytes) / passes;
    state.counters["rows_compared_per_pass"] =
        static_cast<double>(shown.rowsCompared - rows) / passes;
  }
};

// A quiet pass (first arg 0), one with the status line shown (1), one with
// the latency line of the menu screen while playing a song of silence (2).
// Nothing changes on screen, so nothing reaches the display. The second arg
// 1 compares only the rows drawn on (how the program runs), 0 every row of
// every pass: what tracking where the passes draw saves over comparing
// whole frames.
void BM_QuietPass(benchmark::State& state) {
  BenchApp b;
  if (!b.started) {
    state.SkipWithError("start-up failed");
    return;
  }
  b.app.screen->shown.compareEveryRow = state.range(1) == 0;
  if (state.range(0) == 2) {
    compose(b.app, ScreenMode::Menu);
    b.app.screens.mode = ScreenMode::Menu;
    playStop(b.app);
  }
  if (state.range(0) == 1) setStatus(b.app, "Saved song: a.plix");
  runPass(b.app);  // the first pass may set things up
  runPass(b.app);  // and the second still shows what the first composed
  PassHeapCalls calls;
  PassDisplay display{b.app.screen->shown};
  for (auto _ : state) {
    if (state.range(0) == 1) {
      state.PauseTiming();
      b.app.status.setAt = b.seams.now;  // shown again, without a new text
      b.app.status.shown = true;
      state.ResumeTiming();
    }
    runPass(b.app);
    b.seams.now += 1;
    b.app.transport.lastTick = b.seams.now;  // no step falls due
  }
  calls.report(state);
  display.report(state);
}
BENCHMARK(BM_QuietPass)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->ArgNames({"state", "tracked"})
    ->Unit(benchmark::kMicrosecond);

// `channels` channels on one short sample, added as the program adds them.
void addChannels(BenchApp& b, int64_t channels) {
  auto sample = std::make_unique<Sample>("samples/x.wav");
  sample->data = std::make_unique<uint8_t[]>(4096);
  sample->length = 4096;
  b.app.audio.lock();
  b.app.song.sampleBank.append(std::move(sample));
  for (int64_t c = 0; c < channels; ++c) b.app.song.addChannel(0);
  b.app.audio.unlock();
}

// Every pass plays a step (step duration 0) over `channels` channels: the
// playhead and the information line change on every pass.
void BM_StepPass(benchmark::State& state) {
  BenchApp b;
  if (!b.started) {
    state.SkipWithError("start-up failed");
    return;
  }
  addChannels(b, state.range(0));
  for (auto& channel : b.app.song.channels) {
    for (int32_t s = 0; s < STEPS_PER_PATTERN; s += 2) channel.patterns[0][s].kind = Note;
  }
  b.app.song.bpm = 20000;  // a step on every pass
  playStop(b.app);
  runPass(b.app);
  runPass(b.app);
  PassHeapCalls calls;
  PassDisplay display{b.app.screen->shown};
  for (auto _ : state) {
    runPass(b.app);
    b.seams.now += 1;
  }
  calls.report(state);
  display.report(state);
}
BENCHMARK(BM_StepPass)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

// The main thread's processor time: what it does, without the time another
// process on a busy machine took the core from it.
double threadMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Context switches of the calling thread so far.
long contextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// How long the main thread holds the audio lock, from taking it to releasing
// it, in its processor time: the work done under the lock. A hold during
// which the thread lost its core is counted apart: on a busy machine the
// caches it comes back to are cold, which says nothing about the program.
class HoldTimer : public LockObserver {
 public:
  void taken() override {
    switches_ = contextSwitches();
    since_ = threadMicroseconds();
  }
  void releasing() override {
    const double us = threadMicroseconds() - since_;
    if (contextSwitches() != switches_) {
      ++preempted;
      return;
    }
    worstUs = std::max(worstUs, us);
    totalUs += us;
    ++holds;
    holdsUs.push_back(us);
  }
  double worstUs = 0;
  double totalUs = 0;
  int64_t holds = 0;
  int64_t preempted = 0;
  std::vector<double> holdsUs;

 private:
  long switches_ = 0;
  double since_ = 0;
};

// Every pass plays a step over `channels` channels and every 16th moves on
// to the other pattern, redrawing the grid. The counters give the longest and
// the mean and the 99th percentile of the holds of the audio lock (see
// HoldTimer), and the longest composition of the grid, timed in the same run:
// what a hold lasted while the grid was composed under the lock.
// worst_step_median_lock_us takes the median of each step's holds over the
// run and gives the longest: the longest hold the program's own work makes,
// with the rare interruption of the machine left out (a step of the song is
// the same work every time round, pattern change and cold caches included).
// worst_floor_us is the machine's own floor, timed the same way right after
// every pass: a section of fixed work about as long as a typical hold (a
// write to every voice of a table of our own). Its worst is what interrupts
// and a shared host add to any few microseconds, and the part of
// worst_lock_us that no change to the program can remove.
void BM_PatternChangeLock(benchmark::State& state) {
  BenchApp b;
  if (!b.started) {
    state.SkipWithError("start-up failed");
    return;
  }
  addChannels(b, state.range(0));
  b.app.song.growLastPattern();
  for (auto& channel : b.app.song.channels) {
    for (auto& pattern : channel.patterns)
      for (int32_t s = 0; s < STEPS_PER_PATTERN; s += 2) pattern[s].kind = Note;
  }
  b.app.song.bpm = 20000;
  b.app.transport.loopPattern = false;
  b.app.transport.loopSong = true;
  playStop(b.app);
  HoldTimer timer;
  HoldTimer floor;
  VoiceTable floorVoices{};
  b.app.audio.lockObserver = &timer;
  double worstComposeUs = 0;
  // The holds of each step of the song (2 patterns of 16), for their medians.
  std::vector<std::vector<double>> stepHoldsUs(2 * STEPS_PER_PATTERN);
  for (auto _ : state) {
    const auto played = static_cast<size_t>(b.app.transport.currentPattern * STEPS_PER_PATTERN +
                                            b.app.transport.currentStep);
    const size_t holdsBefore = timer.holdsUs.size();
    runPass(b.app);
    if (timer.holdsUs.size() > holdsBefore && played < stepHoldsUs.size()) {
      stepHoldsUs[played].push_back(timer.holdsUs.back());
    }
    b.seams.now += 1;
    floor.taken();
    for (Voice& v : floorVoices) {
      v.position += 1;
      benchmark::DoNotOptimize(v);
    }
    floor.releasing();
    if (b.app.transport.currentStep == 0) {
      state.PauseTiming();
      const double start = threadMicroseconds();
      compose(b.app);
      worstComposeUs = std::max(worstComposeUs, threadMicroseconds() - start);
      state.ResumeTiming();
    }
  }
  b.app.audio.lockObserver = nullptr;
  state.counters["worst_lock_us"] = timer.worstUs;
  double worstMedianUs = 0;
  for (auto& holds : stepHoldsUs) {
    if (holds.empty()) continue;
    std::nth_element(holds.begin(), holds.begin() + static_cast<ptrdiff_t>(holds.size() / 2),
                     holds.end());
    worstMedianUs = std::max(worstMedianUs, holds[holds.size() / 2]);
  }
  state.counters["worst_step_median_lock_us"] = worstMedianUs;
  state.counters["worst_floor_us"] = floor.worstUs;
  state.counters["mean_floor_us"] =
      floor.holds ? floor.totalUs / static_cast<double>(floor.holds) : 0;
  state.counters["mean_lock_us"] =
      timer.holds ? timer.totalUs / static_cast<double>(timer.holds) : 0;
  std::sort(timer.holdsUs.begin(), timer.holdsUs.end());
  state.counters["p99_lock_us"] =
      timer.holdsUs.empty() ? 0 : timer.holdsUs[timer.holdsUs.size() * 99 / 100];
  state.counters["preempted_holds"] = static_cast<double>(timer.preempted);
  state.counters["worst_compose_us"] = worstComposeUs;
}
BENCHMARK(BM_PatternChangeLock)->Arg(8)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

double wallMs(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t half = v.size() / 2;
  return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2;
}

// From the cursor settling on a 1 MB WAV to its preview playing: the pass
// that falls due (the loop wakes for it) hands the file to the decoding
// thread, and the pass the finished decode wakes hands the decoded sample to
// the preview voice. At 44.1 kHz the file is read straight into the sample;
// at 48 kHz SDL converts it. Beside it, interleaved, the same file read
// plainly into memory.
void BM_PreviewStartOn1MBWav(benchmark::State& state) {
  BenchApp b;
  if (!b.started) {
    state.SkipWithError("start-up failed");
    return;
  }
  constexpr size_t FRAMES = 262144;  // 1 MiB of 16-bit stereo
  const auto rate = static_cast<uint32_t>(state.range(0));
  {
    std::string bytes(FRAMES * 4, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream wav("samples/one_mb.wav", std::ios::binary);
    auto u32 = [&](uint32_t v) {
      for (int k = 0; k < 4; ++k) wav.put(static_cast<char>(v >> (8 * k)));
    };
    auto u16 = [&](uint16_t v) { wav.put(static_cast<char>(v)).put(static_cast<char>(v >> 8)); };
    wav << "RIFF";
    u32(static_cast<uint32_t>(36 + bytes.size()));
    wav << "WAVEfmt ";
    u32(16), u16(1), u16(2), u32(rate), u32(rate * 4), u16(4), u16(16);
    wav << "data";
    u32(static_cast<uint32_t>(bytes.size()));
    wav.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<char> buffer(FRAMES * 4 + 44);
  // SDL's converter alone on the same bytes, the floor of a file that needs
  // converting (its resampler at 48 kHz).
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, AUDIO_S16LSB, 2, static_cast<int>(rate), b.app.audio.deviceSpec.format,
                    b.app.audio.deviceSpec.channels, b.app.audio.deviceSpec.freq);
  std::vector<Uint8> work(FRAMES * 4 * static_cast<size_t>(std::max(cvt.len_mult, 1)));
  std::vector<double> ours, peer, ratios, converts;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    {
      std::ifstream in("samples/one_mb.wav", std::ios::binary);
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      benchmark::DoNotOptimize(buffer.data());
    }
    peer.push_back(wallMs(t));
    if (cvt.needed) {
      std::copy_n(buffer.begin() + 44, FRAMES * 4, work.begin());
      cvt.buf = work.data();
      cvt.len = static_cast<int>(FRAMES * 4);
      t = std::chrono::steady_clock::now();
      SDL_ConvertAudio(&cvt);
      converts.push_back(wallMs(t));
    }

    b.app.lines.sampleBrowser = true;
    runPass(b.app);  // opens on the file: the cursor rests from now
    b.seams.now += PREVIEW_SETTLE_MS;
    t = std::chrono::steady_clock::now();
    // The passes the loop runs meanwhile, each after the wait it takes.
    runPass(b.app);
    for (int i = 0; i < 10000 && !b.app.audio.side.playing(SideVoiceId::Preview); ++i) {
      // The loop's wait: until the decoder's descriptor wakes it, or the
      // time it asked for.
      pollfd wake{b.app.panel.decoder.wakeDescriptor(), POLLIN, 0};
      poll(&wake, 1, static_cast<int>(std::min<uint32_t>(untilPreviewDue(b.app, b.seams.now), 10)));
      runPass(b.app);
    }
    ours.push_back(wallMs(t));
    if (!b.app.audio.side.playing(SideVoiceId::Preview)) state.SkipWithError("no preview");
    ratios.push_back(ours.back() / peer.back());
    state.SetIterationTime(ours.back() / 1e3);
    b.app.lines.sampleBrowser = false;
    runPass(b.app);
    b.seams.now += 1000;
  }
  state.counters["preview_start_ms"] = medianOf(ours);
  state.counters["plain_read_ms"] = medianOf(peer);
  state.counters["ratio_to_plain_read"] = medianOf(ratios);
  if (!converts.empty()) {
    state.counters["sdl_convert_ms"] = medianOf(converts);
    state.counters["ratio_to_sdl_convert"] = medianOf(ours) / medianOf(converts);
  }
  state.counters["target_ms"] = rate == 44100 ? 0.5 : 2;
}
BENCHMARK(BM_PreviewStartOn1MBWav)
    ->Arg(44100)
    ->Arg(48000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
}  // namespace quorvel
