// Render speed as a multiple of real time (8 and 512 channels, the renderer
// alone and the whole program writing its file), and the memory a one-hour
// render of an 8-channel song takes beyond the song and its samples.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "song/song_file.h"
#include "testing/files.h"
#include "testing/wav.h"
#include "tools/plixtowav/plixtowav.h"
#include "tools/plixtowav/renderer.h"

namespace quorvel {
namespace {

constexpr int32_t BPM = 120;              // 2 s a pattern
constexpr int32_t SAMPLE_FRAMES = 44100;  // one second each
constexpr double PATTERN_SECONDS = 2.0;

// CPU time of this thread: the machine is shared, so wall time says little.
double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string sampleBytes(int32_t seed) {
  std::string pcm;
  pcm.reserve(SAMPLE_FRAMES * 4);
  uint32_t x = 12345u + static_cast<uint32_t>(seed);
  for (int32_t i = 0; i < SAMPLE_FRAMES * 2; ++i) {
    x = x * 1664525u + 1013904223u;
    const uint16_t v = static_cast<uint16_t>((x >> 16) % 40000 - 20000);
    pcm.push_back(static_cast<char>(v & 0xFF));
    pcm.push_back(static_cast<char>(v >> 8));
  }
  return pcm;
}

// `channels` channels on up to `samples` one-second samples (16 is a kit's
// worth, as in the mixer's benchmark), each with a note every four steps (half a second),
// so every voice sounds all the time; every eighth channel plays its notes
// backwards.
constexpr int32_t KIT_SAMPLES = 16;

Song benchSong(int32_t channels, int32_t patterns, int32_t samples = KIT_SAMPLES) {
  Song song;
  song.bpm = BPM;
  song.lastPattern = patterns - 1;
  for (int32_t i = 0; i < std::min(channels, samples); ++i) {
    song.sampleBank.append(std::make_unique<Sample>("./samples/s" + std::to_string(i) + ".wav"));
  }
  for (int32_t c = 0; c < channels; ++c) {
    song.channels.emplace_back(c % samples, song.lastPattern);
    song.channels.back().id = c;
    for (Pattern& p : song.channels.back().patterns) {
      for (int32_t s = c % 4; s < STEPS_PER_PATTERN; s += 4)
        p[s].kind = c % 8 == 7 ? NoteReverse : Note;
    }
  }
  return song;
}

void fillSamples(Song& song) {
  for (int32_t i = 0; i < song.sampleBank.size(); ++i) {
    const std::string bytes = sampleBytes(i);
    Sample& s = song.sampleBank[i];
    s.data = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), s.data.get());
    s.length = static_cast<uint32_t>(bytes.size());
  }
}

// A folder holding the song file and its samples, removed afterwards.
struct SongFolder {
  testing::ScratchDir scratch;
  std::filesystem::path dir = scratch.path();
  explicit SongFolder(const Song& song) {
    std::filesystem::create_directories(dir / "samples");
    for (int32_t i = 0; i < song.sampleBank.size(); ++i) {
      const std::string pcm = sampleBytes(i);
      std::ofstream(dir / song.sampleBank[i].path.substr(2), std::ios::binary)
          << testing::wavBytes(2, 44100, 16, pcm);
    }
    if (!writeSongFile((dir / "song.plix").string(), song).ok) std::abort();
  }
  int run(const std::string& to = "") const {
    const std::string root = dir.string();
    const std::string input = (dir / "song.plix").string();
    const std::string output = to.empty() ? (dir / "song.wav").string() : to;
    const char* argv[] = {"plixtowav", "--root",      root.c_str(),  "--soft-clipping",
                          "0",         input.c_str(), output.c_str()};
    std::ostringstream out, err;
    return runPlixToWav(7, argv, out, err, false);
  }
};

// An 8-channel song of an hour (and of ten minutes, to show that nothing
// grows with the length): the peak of everything allocated while the program
// runs, against the song and its decoded samples held alone. Not counted:
// what C libraries take with malloc (libsndfile's state, about 10 KB, and
// SDL's copy of a WAV file while it is converted).
void memoryOfRender(benchmark::State& state, int32_t patterns) {
  const SongFolder folder(benchSong(8, patterns));
  int64_t songAndSamples = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    {
      const int64_t before = bench::liveHeapBytes();
      SongFileData data;
      if (readSongFile((folder.dir / "song.plix").string(), data).status != ReadStatus::Ok)
        std::abort();
      Song song;
      song.channels = std::move(data.channels);
      data = SongFileData();
      Song forSamples = benchSong(8, 1);
      fillSamples(forSamples);
      songAndSamples = bench::liveHeapBytes() - before;
    }
    const int64_t before = bench::restartHeapPeak();
    if (folder.run() != 0) state.SkipWithError("render failed");
    peak = bench::heapPeakBytes() - before;
  }
  state.counters["song_and_samples_bytes"] = static_cast<double>(songAndSamples);
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["beyond_song_and_samples_bytes"] = static_cast<double>(peak - songAndSamples);
  state.counters["ratio_to_1MB_allowance"] = static_cast<double>(peak - songAndSamples) / (1 << 20);
}
BENCHMARK_CAPTURE(memoryOfRender, one_hour_8_channels, 1800)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memoryOfRender, ten_minutes_8_channels, 300)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The renderer alone, into a buffer that is thrown away.
void renderSpeed(benchmark::State& state, int32_t channels, int32_t patterns, double target,
                 int32_t samples) {
  Song song = benchSong(channels, patterns, samples);
  fillSamples(song);
  std::vector<int16_t> chunk(2 * 4096);
  double multiple = 0;
  for (auto _ : state) {
    RenderSettings settings;
    settings.tailSeconds = 0.0;
    SongRenderer renderer(song, settings);
    const double start = cpuSeconds();
    while (renderer.render(chunk.data(), 4096) > 0) benchmark::DoNotOptimize(chunk.data());
    const double cpu = cpuSeconds() - start;
    multiple = static_cast<double>(renderer.framesDone()) / RENDER_RATE / cpu;
  }
  state.counters["x_real_time"] = multiple;
  state.counters["ratio_to_target"] = multiple / target;
}
BENCHMARK_CAPTURE(renderSpeed, channels_8, 8, 300, 2000.0, KIT_SAMPLES)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSpeed, channels_512, 512, 10, 50.0, KIT_SAMPLES)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// The worst case: 90 MB of samples, one per channel, read from memory rather
// than from the caches.
BENCHMARK_CAPTURE(renderSpeed, channels_512_own_samples, 512, 10, 50.0, 512)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The whole program: song file and samples read, the WAV file written.
void programSpeed(benchmark::State& state, int32_t channels, int32_t patterns, double target) {
  const SongFolder folder(benchSong(channels, patterns));
  double multiple = 0;
  for (auto _ : state) {
    const double start = cpuSeconds();
    if (folder.run() != 0) state.SkipWithError("render failed");
    const double cpu = cpuSeconds() - start;
    multiple = patterns * PATTERN_SECONDS / cpu;
  }
  state.counters["x_real_time"] = multiple;
  state.counters["ratio_to_target"] = multiple / target;
}
BENCHMARK_CAPTURE(programSpeed, channels_8, 8, 300, 2000.0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(programSpeed, channels_512, 512, 30, 50.0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Standard output (here /dev/null behind it) against a file, taking turns in
// one run. A stream needs its length before the first byte; without a tail
// the ring-out is found by a render nobody hears, so it costs about twice
// the file's render.
void streamAgainstFile(benchmark::State& state, int32_t channels, int32_t patterns) {
  const SongFolder folder(benchSong(channels, patterns));
  double fileCpu = 0, streamCpu = 0;
  for (auto _ : state) {
    double start = cpuSeconds();
    if (folder.run() != 0) state.SkipWithError("render failed");
    fileCpu += cpuSeconds() - start;
    const int saved = ::dup(STDOUT_FILENO);
    const int sink = ::open("/dev/null", O_WRONLY);
    ::dup2(sink, STDOUT_FILENO);
    start = cpuSeconds();
    const int status = folder.run("-");
    streamCpu += cpuSeconds() - start;
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(sink);
    if (status != 0) state.SkipWithError("stream render failed");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["file_x_real_time"] = patterns * PATTERN_SECONDS / (fileCpu / n);
  state.counters["stream_x_real_time"] = patterns * PATTERN_SECONDS / (streamCpu / n);
  state.counters["ratio_stream_to_file"] = streamCpu / fileCpu;
}
BENCHMARK_CAPTURE(streamAgainstFile, channels_8, 8, 300)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
