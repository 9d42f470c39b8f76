// Cost of one pass of the main loop: a quiet one, and one in which a step
// falls due for many channels.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app.h"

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

void BM_QuietPass(benchmark::State& state) {
  BenchApp b;
  if (!b.started) {
    state.SkipWithError("start-up failed");
    return;
  }
  for (auto _ : state) {
    runPass(b.app);
    b.seams.now += 1;
  }
}
BENCHMARK(BM_QuietPass)->Unit(benchmark::kMicrosecond);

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
  for (auto _ : state) {
    runPass(b.app);
    b.seams.now += 1;
  }
}
BENCHMARK(BM_StepPass)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
