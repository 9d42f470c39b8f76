// Pad to voice: from the moment a controller's hit arrives to the end of the
// first audio buffer that holds its sample. The hit goes the program's way:
// the queue, the pass that takes it, the step action under the audio lock,
// and the audio thread of SDL's dummy driver, which renders a 256-frame
// buffer every 5.8 ms as a sound card would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/bench/bench_app.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The voice has moved from its start: a buffer holding the sample was
// rendered.
bool rendered(App& app) {
  app.audio.lock();
  const Voice& v = app.audio.voices[0];
  const bool done = v.position > 0 || v.sample == nullptr;
  app.audio.unlock();
  return done;
}

void BM_PadToVoice(benchmark::State& state) {
  BenchApp b;
  if (!b.started) {
    state.SkipWithError("start-up failed");
    return;
  }
  // A second of sound, so that the voice is still playing when looked at.
  constexpr uint32_t FRAMES = 44100;
  auto sample = std::make_unique<Sample>("samples/pad.wav");
  sample->data = std::make_unique<uint8_t[]>(FRAMES * 4);
  sample->length = FRAMES * 4;
  std::fill_n(sample->data.get(), FRAMES * 4, uint8_t{0x40});
  b.app.audio.lock();
  b.app.song.addChannel(b.app.song.sampleBank.append(std::move(sample)));
  b.app.audio.unlock();
  runPass(b.app);

  constexpr int HITS = 1000;
  std::vector<double> latencies, passes;
  latencies.reserve(HITS);
  passes.reserve(HITS);
  std::mt19937 random(1);
  // Hits fall anywhere within a buffer's time.
  std::uniform_int_distribution<int> gap(1000, 7000);
  for (auto _ : state) {
    for (int i = 0; i < HITS; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
      const Clock::time_point arrived = Clock::now();
      b.app.hits.push(PadHit{0, b.seams.now});
      runPass(b.app);  // the loop wakes for the hit and takes it
      passes.push_back(msSince(arrived, Clock::now()));
      while (!rendered(b.app)) std::this_thread::sleep_for(std::chrono::microseconds(20));
      latencies.push_back(msSince(arrived, Clock::now()));
    }
  }
  const double buffer = 256.0 * 1000.0 / 44100.0;
  const double target = buffer + median(passes);
  const double worst = *std::max_element(latencies.begin(), latencies.end());
  state.counters["hits"] = static_cast<double>(latencies.size());
  state.counters["median_ms"] = median(latencies);
  state.counters["worst_ms"] = worst;
  state.counters["pass_median_ms"] = median(passes);
  state.counters["target_ms"] = target;
  state.counters["median_to_target"] = median(latencies) / target;
  state.counters["worst_to_target"] = worst / target;
  // The same bound with a whole pass period in place of the pass's work: a
  // hit that arrives while the loop is between passes waits for the next.
  const double periodTarget = buffer + PASS_PERIOD_MS;
  state.counters["period_target_ms"] = periodTarget;
  state.counters["worst_to_period_target"] = worst / periodTarget;
}
BENCHMARK(BM_PadToVoice)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
