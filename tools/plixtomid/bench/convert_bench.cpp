// Converting the largest usual song (512 channels, 1000 patterns, a note on
// every step) beside the plain read of the same file with fread into newly
// allocated memory, the two in turn in every iteration. Reported: the median
// CPU time of each, their ratio, and the conversion's peak heap use beside the
// file's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "song/song_file.h"
#include "bench/heap_counter.h"
#include "testing/files.h"
#include "tools/plixtomid/converter.h"

namespace {

constexpr int CHANNELS = 512;
constexpr int32_t LAST_PATTERN = 999;

class SongOnDisk {
 public:
  SongOnDisk() {
    quorvel::Song song;
    song.lastPattern = LAST_PATTERN;
    song.sampleBank.append(std::make_unique<quorvel::Sample>("./samples/kick.wav"));
    for (int c = 0; c < CHANNELS; ++c) {
      song.channels.emplace_back(0, LAST_PATTERN);
      for (quorvel::Pattern& p : song.channels.back().patterns)
        for (quorvel::Step& s : p.steps) s.kind = quorvel::Note;
    }
    if (!quorvel::writeSongFile(path(), song).ok) std::abort();
  }
  std::string path() const { return dir_ / "full.plix"; }
  std::string midiPath() const { return dir_ / "full.mid"; }

 private:
  quorvel::testing::ScratchDir dir_;
};

const SongOnDisk& songOnDisk() {
  static const SongOnDisk song;
  return song;
}

size_t plainRead(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) std::abort();
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(size)]);
  const size_t n = std::fread(buffer.get(), 1, static_cast<size_t>(size), f);
  std::fclose(f);
  benchmark::DoNotOptimize(buffer.get());
  return n;
}

double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The whole program run, as main runs it: read, build the tracks, write the
// MIDI file. Argument: 0 plain, 1 no-note-off mode.
void BM_Convert(benchmark::State& state) {
  const SongOnDisk& song = songOnDisk();
  const std::string path = song.path();
  std::vector<const char*> argv = {"plixtomid", path.c_str()};
  if (state.range(0) != 0) argv.push_back("x");
  std::vector<double> reads, converts;
  size_t peak = 0;
  for (auto _ : state) {
    double t = cpuSeconds();
    plainRead(path);
    reads.push_back(cpuSeconds() - t);

    const int64_t before = quorvel::bench::restartHeapPeak();
    t = cpuSeconds();
    std::ostringstream out;
    if (quorvel::runPlixToMid(static_cast<int>(argv.size()), argv.data(), out) != 0) std::abort();
    converts.push_back(cpuSeconds() - t);
    peak = std::max(peak, static_cast<size_t>(quorvel::bench::heapPeakBytes() - before));
    if (out.str().find("Finished") == std::string::npos) state.SkipWithError("conversion failed");
  }
  const double read = median(reads);
  const double convert = median(converts);
  const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
  state.counters["convert_cpu_ms"] = convert * 1e3;
  state.counters["read_cpu_ms"] = read * 1e3;
  state.counters["ratio_to_read"] = convert / read;
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["file_MiB"] = fileBytes / (1 << 20);
  state.counters["peak_per_file"] = static_cast<double>(peak) / fileBytes;
  state.counters["midi_bytes"] = static_cast<double>(std::filesystem::file_size(song.midiPath()));
}
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
