// Converting the largest usual song (512 channels, 1000 patterns, a note on
// every step) beside the plain read of the same file with fread. Reported:
// the time of each and the ratio of conversion to plain read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "song/song_file.h"
#include "tools/plixtomid/converter.h"

namespace {

constexpr int CHANNELS = 512;
constexpr int32_t LAST_PATTERN = 999;

class SongOnDisk {
 public:
  SongOnDisk() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plixtomid-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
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
  ~SongOnDisk() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path() const { return (dir_ / "full.plix").string(); }
  std::string midiPath() const { return (dir_ / "full.mid").string(); }

 private:
  std::filesystem::path dir_;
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

double secondsOf(const std::string& path, int repeats) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    plainRead(path);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void BM_PlainRead(benchmark::State& state) {
  const std::string path = songOnDisk().path();
  size_t bytes = 0;
  for (auto _ : state) bytes = plainRead(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// The whole program run, as main runs it: read, build the tracks, write the
// MIDI file. Argument: 0 plain, 1 no-note-off mode.
void BM_Convert(benchmark::State& state) {
  const SongOnDisk& song = songOnDisk();
  const std::string path = song.path();
  std::vector<const char*> argv = {"plixtomid", path.c_str()};
  if (state.range(0) != 0) argv.push_back("x");
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out;
    if (quorvel::runPlixToMid(static_cast<int>(argv.size()), argv.data(), out) != 0) std::abort();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (out.str().find("Finished") == std::string::npos) state.SkipWithError("conversion failed");
  }
  const double read = secondsOf(path, 5);  // after the loop: not in the timed region
  const double convert = total / static_cast<double>(state.iterations());
  state.counters["convert_ms"] = convert * 1e3;
  state.counters["plain_read_ms"] = read * 1e3;
  state.counters["ratio_to_plain_read"] = convert / read;
  state.counters["midi_bytes"] = static_cast<double>(std::filesystem::file_size(song.midiPath()));
}
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
