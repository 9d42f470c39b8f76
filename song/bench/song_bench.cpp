// Song memory use, and song file save and load beside a plain write and read
// of the same number of bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "song/song.h"
#include "song/song_file.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Memory of 512 channels x 10 000 patterns, made both ways a song gets long:
// channels added to a long song, and a song lengthened pattern by pattern.
void memoryFigure(benchmark::State& state, bool grownByKeys) {
  constexpr int32_t PATTERNS = 10000;
  double perChannelPattern = 0;
  for (auto _ : state) {
    const int64_t before = bench::liveHeapBytes();
    {
      Song song;
      song.sampleBank.append(std::make_unique<Sample>("./samples/a.wav"));
      if (!grownByKeys) song.lastPattern = PATTERNS - 1;
      for (int32_t i = 0; i < MAX_CHANNELS; ++i) song.addChannel(0);
      if (grownByKeys)
        while (song.lastPattern < PATTERNS - 1) song.growLastPattern();
      const int64_t used = bench::liveHeapBytes() - before;
      perChannelPattern = static_cast<double>(used) / (double{MAX_CHANNELS} * PATTERNS);
    }
  }
  state.counters["bytes_per_channel_pattern"] = perChannelPattern;
  state.counters["ratio_to_128"] = perChannelPattern / sizeof(Pattern);
}
BENCHMARK_CAPTURE(memoryFigure, channels_added_to_long_song, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memoryFigure, song_grown_pattern_by_pattern, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 512 channels x 1 000 patterns, about 65 MB on disk, with some steps set.
const Song& bigSong() {
  static const Song song = [] {
    Song s;
    s.lastPattern = 999;
    s.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
    s.sampleBank.append(std::make_unique<Sample>("./samples/snare.wav"));
    for (int32_t i = 0; i < MAX_CHANNELS; ++i) {
      s.addChannel(i % 2);
      for (size_t p = 0; p < s.channels.back().patterns.size(); p += 3)
        s.channels.back().patterns[p][i % 16] = {6, static_cast<int32_t>(p * 4)};
    }
    return s;
  }();
  return song;
}

std::string scratchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("quorvel-bench-") + name)).string();
}

double plainWrite(const std::string& path, const std::vector<uint8_t>& bytes) {
  const auto t = Clock::now();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
  std::fclose(f);
  return seconds(t);
}

double plainRead(const std::string& path, std::vector<uint8_t>& buffer) {
  const auto t = Clock::now();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  const size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
  std::fclose(f);
  benchmark::DoNotOptimize(n);
  return seconds(t);
}

// The median of the ratios of interleaved pairs: one pair disturbed by the
// rest of a busy machine does not move it.
double medianRatio(const std::vector<double>& ours, const std::vector<double>& peer) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size() && i < peer.size(); ++i) ratios.push_back(ours[i] / peer[i]);
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  const size_t half = ratios.size() / 2;
  return ratios.size() % 2 ? ratios[half] : (ratios[half - 1] + ratios[half]) / 2;
}

long minorFaults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The same read into memory obtained for it, as a load must: a new song's
// patterns are memory the process has not touched yet.
double plainReadFresh(const std::string& path, size_t size) {
  const auto t = Clock::now();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  const size_t n = std::fread(buffer.get(), 1, size, f);
  std::fclose(f);
  benchmark::DoNotOptimize(n);
  buffer.reset();
  return seconds(t);
}

// The plain way of replacing a file as safely as a save does: write a
// temporary file beside it, sync it, rename it over the target, sync the
// directory.
double plainReplace(const std::string& path, const std::vector<uint8_t>& bytes) {
  const auto t = Clock::now();
  const std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
  ::fsync(fileno(f));
  std::fclose(f);
  std::rename(temporary.c_str(), path.c_str());
  const int dir = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return seconds(t);
}

// Each iteration saves the song and replaces a file with the same bytes
// plainly (the peer), in turn; an unsynced write is shown for scale only.
// The iteration time is the save's; the ratio is the median of the pairs.
void BM_SaveSong(benchmark::State& state) {
  const Song& song = bigSong();
  const std::vector<uint8_t> bytes = encodeSong(song);
  const std::string ours = scratchFile("save.plix");
  const std::string plain = scratchFile("plain.bin");
  double saveTime = 0, plainTime = 0, replaceTime = 0;
  std::vector<double> saves, replaces;
  for (auto _ : state) {
    plainTime += plainWrite(plain, bytes);
    replaces.push_back(plainReplace(plain, bytes));
    replaceTime += replaces.back();
    const auto t = Clock::now();
    const WriteResult r = writeSongFile(ours, song);
    const double s = seconds(t);
    if (!r.ok) state.SkipWithError(r.reason.c_str());
    saves.push_back(s);
    saveTime += s;
    state.SetIterationTime(s);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["save_ms"] = saveTime / n * 1e3;
  state.counters["write_sync_rename_ms"] = replaceTime / n * 1e3;
  state.counters["unsynced_write_ms"] = plainTime / n * 1e3;
  state.counters["ratio_to_write_sync_rename"] = medianRatio(saves, replaces);
  std::filesystem::remove(ours);
  std::filesystem::remove(plain);
}
BENCHMARK(BM_SaveSong)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Each iteration loads the file into a new song object and reads the same
// bytes plainly, once into a buffer made beforehand and once into a new one
// (the peer); the iteration time is the load's, the ratios the medians of the
// pairs.
void BM_LoadSong(benchmark::State& state) {
  const std::string path = scratchFile("load.plix");
  if (!writeSongFile(path, bigSong()).ok) {
    state.SkipWithError("cannot write the song");
    return;
  }
  std::vector<uint8_t> buffer(std::filesystem::file_size(path));
  double loadTime = 0, plainTime = 0, plainFreshTime = 0;
  long loadFaults = 0, freshFaults = 0;
  std::vector<double> loads, plains, freshes;
  for (auto _ : state) {
    plains.push_back(plainRead(path, buffer));
    plainTime += plains.back();
    long f = minorFaults();
    freshes.push_back(plainReadFresh(path, buffer.size()));
    plainFreshTime += freshes.back();
    freshFaults += minorFaults() - f;
    SongFileData data;
    f = minorFaults();
    const auto t = Clock::now();
    const ReadResult r = readSongFile(path, data);
    const double s = seconds(t);
    loadFaults += minorFaults() - f;
    if (r.status != ReadStatus::Ok) state.SkipWithError(r.reason.c_str());
    loads.push_back(s);
    loadTime += s;
    state.SetIterationTime(s);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(buffer.size()) / 1e6;
  state.counters["load_ms"] = loadTime / n * 1e3;
  // Both touch as much new memory: the same page faults, or the comparison
  // would not be fair.
  state.counters["load_faults"] = static_cast<double>(loadFaults) / n;
  state.counters["plain_read_fresh_faults"] = static_cast<double>(freshFaults) / n;
  state.counters["plain_read_ms"] = plainTime / n * 1e3;
  state.counters["plain_read_fresh_ms"] = plainFreshTime / n * 1e3;
  state.counters["ratio_to_plain_read"] = medianRatio(loads, plains);
  state.counters["ratio_to_plain_read_fresh"] = medianRatio(loads, freshes);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadSong)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// CPU time of loading a small song (8 channels; the argument is the pattern
// count: 6 patterns make about 6 KB, 97 about 100 KB), against the 1 ms each
// load may take.
void BM_LoadSmallSong(benchmark::State& state) {
  Song song;
  song.lastPattern = static_cast<int32_t>(state.range(0)) - 1;
  song.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  for (int32_t i = 0; i < 8; ++i) song.addChannel(0);
  const std::string path = scratchFile("small.plix");
  if (!writeSongFile(path, song).ok) {
    state.SkipWithError("cannot write the song");
    return;
  }
  timespec t0, t1;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  for (auto _ : state) {
    SongFileData data;
    if (readSongFile(path, data).status != ReadStatus::Ok) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(data);
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  const double cpu = static_cast<double>(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) * 1e-9;
  state.counters["KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e3;
  state.counters["cpu_ms_per_load"] = cpu / static_cast<double>(state.iterations()) * 1e3;
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadSmallSong)->ArgName("patterns")->Arg(6)->Arg(97)->Unit(benchmark::kMicrosecond);

// The songs a load is measured with beside a plain read of the same file:
// 0 is 8 channels x 6 patterns (about 6 KB), 1 is 8 x 97 (about 100 KB), 2
// is 512 channels x 64 patterns (about 4.2 MB), some steps set in each.
Song loadSong(int64_t which) {
  static constexpr int32_t CHANNELS[] = {8, 8, MAX_CHANNELS};
  static constexpr int32_t PATTERNS[] = {6, 97, 64};
  Song s;
  s.lastPattern = PATTERNS[which] - 1;
  s.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  s.sampleBank.append(std::make_unique<Sample>("./samples/snare.wav"));
  for (int32_t i = 0; i < CHANNELS[which]; ++i) {
    s.addChannel(i % 2);
    for (size_t p = 0; p < s.channels.back().patterns.size(); p += 3)
      s.channels.back().patterns[p][i % 16] = {6, static_cast<int32_t>(p * 4)};
  }
  return s;
}

// The floor of a load: open, read the bytes into a buffer made beforehand,
// close.
double plainFileRead(const std::string& path, std::vector<uint8_t>& buffer) {
  const auto t = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  size_t done = 0;
  while (fd >= 0 && done < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  benchmark::DoNotOptimize(done);
  return seconds(t);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// Each iteration reads the file plainly, loads it in one pass (the songs the
// tools read), and loads it checked first as the program does before it
// frees the current song (open, then read), in an order that turns with each
// iteration so that neither always follows the other. Figures are medians;
// the ratios are medians of each iteration's own ratio, so a pair disturbed
// by the rest of a busy machine does not move them. The iteration time is the
// one-pass load's.
void BM_LoadBesidePlainRead(benchmark::State& state) {
  const std::string path = scratchFile("load-beside.plix");
  if (!writeSongFile(path, loadSong(state.range(0))).ok) {
    state.SkipWithError("cannot write the song");
    return;
  }
  std::vector<uint8_t> buffer(std::filesystem::file_size(path));
  std::vector<double> plains, loads, checkedLoads;
  bool failed = false;
  const auto load = [&] {
    SongFileData data;
    const auto t = Clock::now();
    failed |= readSongFile(path, data).status != ReadStatus::Ok;
    const double s = seconds(t);
    benchmark::DoNotOptimize(data);
    return s;
  };
  const auto checkedLoad = [&] {
    SongFileData data;
    const auto t = Clock::now();
    SongFileReader reader;
    failed |= reader.open(path).status != ReadStatus::Ok;
    failed |= reader.read(data).status != ReadStatus::Ok;
    const double s = seconds(t);
    benchmark::DoNotOptimize(data);
    return s;
  };
  size_t turn = 0;
  for (auto _ : state) {
    double plain = 0, one = 0, checked = 0;
    switch (turn++ % 3) {
      case 0:
        plain = plainFileRead(path, buffer);
        one = load();
        checked = checkedLoad();
        break;
      case 1:
        one = load();
        checked = checkedLoad();
        plain = plainFileRead(path, buffer);
        break;
      default:
        checked = checkedLoad();
        plain = plainFileRead(path, buffer);
        one = load();
        break;
    }
    plains.push_back(plain);
    loads.push_back(one);
    checkedLoads.push_back(checked);
    state.SetIterationTime(one);
  }
  if (failed) state.SkipWithError("a load failed");
  state.counters["KB"] = static_cast<double>(buffer.size()) / 1e3;
  state.counters["plain_read_us"] = median(plains) * 1e6;
  state.counters["load_us"] = median(loads) * 1e6;
  state.counters["checked_load_us"] = median(checkedLoads) * 1e6;
  state.counters["load_ratio"] = medianRatio(loads, plains);
  state.counters["checked_load_ratio"] = medianRatio(checkedLoads, plains);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadBesidePlainRead)
    ->ArgName("song")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

// 8 channels x 97 patterns, about 100 KB on disk.
const Song& smallSong() {
  static const Song song = [] {
    Song s;
    s.lastPattern = 96;
    s.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
    for (int32_t i = 0; i < 8; ++i) s.addChannel(0);
    return s;
  }();
  return song;
}

// Heap bytes a song read from `path` holds.
int64_t heldBytes(const std::string& path) {
  const int64_t before = bench::liveHeapBytes();
  SongFileData data;
  if (readSongFile(path, data).status != ReadStatus::Ok) return -1;
  return bench::liveHeapBytes() - before;
}

// The highest heap use, above what was live before either song, while a
// song read from `from` is replaced by the one in `to`. Checked first: the
// file is checked whole, the old song freed, the new one read, as a load does
// in the program. Otherwise the new song is read while the old one is still
// held, as loads once did.
int64_t reloadPeak(const std::string& from, const std::string& to, bool checkedFirst) {
  const int64_t base = bench::liveHeapBytes();
  auto old = std::make_unique<SongFileData>();
  if (readSongFile(from, *old).status != ReadStatus::Ok) return -1;
  bench::restartHeapPeak();
  SongFileData data;
  if (checkedFirst) {
    SongFileReader reader;
    if (reader.open(to).status != ReadStatus::Ok) return -1;
    old.reset();
    if (reader.read(data).status != ReadStatus::Ok) return -1;
  } else {
    if (readSongFile(to, data).status != ReadStatus::Ok) return -1;
    old.reset();
  }
  return bench::heapPeakBytes() - base;
}

// Heap peak of replacing one song with another (0: the small song, 1: the
// 65 MB one), against the larger of the two songs, which is all a reload may
// hold at once besides 1 MB. The old order, reading before freeing, is shown
// beside it.
void BM_ReloadPeak(benchmark::State& state) {
  const std::string files[2] = {scratchFile("reload-small.plix"), scratchFile("reload-big.plix")};
  if (!writeSongFile(files[0], smallSong()).ok || !writeSongFile(files[1], bigSong()).ok) {
    state.SkipWithError("cannot write the songs");
    return;
  }
  const std::string& from = files[state.range(0)];
  const std::string& to = files[state.range(1)];
  const int64_t larger = std::max(heldBytes(from), heldBytes(to));
  int64_t peak = 0, onePassPeak = 0;
  for (auto _ : state) {
    peak = std::max(peak, reloadPeak(from, to, true));
    onePassPeak = std::max(onePassPeak, reloadPeak(from, to, false));
  }
  if (larger <= 0 || peak <= 0 || onePassPeak <= 0) state.SkipWithError("a load failed");
  constexpr double MB = 1 << 20;
  state.counters["larger_song_MiB"] = static_cast<double>(larger) / MB;
  state.counters["peak_MiB"] = static_cast<double>(peak) / MB;
  state.counters["peak_over_larger_MiB"] = static_cast<double>(peak - larger) / MB;
  state.counters["ratio_to_larger_song"] = static_cast<double>(peak) / static_cast<double>(larger);
  state.counters["read_before_free_ratio"] =
      static_cast<double>(onePassPeak) / static_cast<double>(larger);
  for (const std::string& f : files) std::filesystem::remove(f);
}
BENCHMARK(BM_ReloadPeak)
    ->ArgNames({"from", "to"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
