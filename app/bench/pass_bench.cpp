// Cost of one pass of the main loop: a quiet one, and one in which a step
// falls due for many channels.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "bench/heap_counter.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class BenchSeams : public Seams {
 public:
  uint32_t now = 1000;
  uint32_t ticks() override { return now; }
  bool buttonHeld(int) override { return false; }
  uint8_t mouseButtons() override { return 0; }
  void warpMouse(uint16_t, uint16_t) override {}
  bool pollEvent(SDL_Event*) override { return false; }
  void idle(uint32_t ms) override { now += ms; }
};

class NoPlatform : public Platform {
 public:
  void setMixerVolume(int, int) override {}
  void loadMmuhack() override {}
  void unloadMmuhack() override {}
  void startSystemMenu() override {}
};

// A started App in a temporary run folder, shut down and removed at the end.
struct BenchApp {
  BenchSeams seams;
  NoPlatform platform;
  App app{seams, platform};
  fs::path previous = fs::current_path();
  std::string dir = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  FILE* trace = std::tmpfile();
  bool started = false;

  BenchApp() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!mkdtemp(dir.data())) return;
    fs::current_path(dir);
    fs::create_directories("samples");
    fs::create_directories("saves");
    std::ofstream("quorvel.conf") << "128\n0\n0\n0";
    app.trace = trace;
    int status = 0;
    started = startUp(app, &status);
  }
  ~BenchApp() {
    if (started) shutDown(app);
    std::fclose(trace);
    fs::current_path(previous);
    fs::remove_all(dir);
  }
};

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

// A quiet pass (arg 0), one with the status line shown (1), one with the
// latency line of the menu screen while playing a song of silence (2).
void BM_QuietPass(benchmark::State& state) {
  BenchApp b;
  if (!b.started) {
    state.SkipWithError("start-up failed");
    return;
  }
  if (state.range(0) == 2) {
    compose(b.app, ScreenMode::Menu);
    b.app.screens.mode = ScreenMode::Menu;
    playStop(b.app);
  }
  if (state.range(0) == 1) setStatus(b.app, "Saved song: a.plix");
  runPass(b.app);  // the first pass may set things up
  PassHeapCalls calls;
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
}
BENCHMARK(BM_QuietPass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Every pass plays a step (step duration 0) over `channels` channels.
void BM_StepPass(benchmark::State& state) {
  BenchApp b;
  if (!b.started) {
    state.SkipWithError("start-up failed");
    return;
  }
  auto sample = std::make_unique<Sample>("samples/x.wav");
  sample->data = std::make_unique<uint8_t[]>(4096);
  sample->length = 4096;
  b.app.audio.lock();
  b.app.song.sampleBank.append(std::move(sample));
  for (int64_t c = 0; c < state.range(0); ++c) b.app.song.addChannel(0);
  b.app.audio.unlock();
  for (auto& channel : b.app.song.channels) {
    for (int32_t s = 0; s < STEPS_PER_PATTERN; s += 2) channel.patterns[0][s].kind = Note;
  }
  b.app.song.bpm = 20000;  // a step on every pass
  playStop(b.app);
  runPass(b.app);
  PassHeapCalls calls;
  for (auto _ : state) {
    runPass(b.app);
    b.seams.now += 1;
  }
  calls.report(state);
}
BENCHMARK(BM_StepPass)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
