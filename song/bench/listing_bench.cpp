// Opening the sample browser on a folder of 10 000 WAV files: the listing in
// the order the desktop shows it (folders first, natural order) beside
// readdir alone over the same folder, interleaved; CPU time of the calling
// thread.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "song/listing.h"

namespace quorvel {
namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t half = v.size() / 2;
  return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2;
}

// 10 000 empty WAV files named as kits are ("Kick 12.wav", "snare_3.WAV"),
// made in a shuffled order, and 20 folders.
struct BigFolder {
  std::string path = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  BigFolder() {
    if (!mkdtemp(path.data())) std::abort();
    const char* stems[] = {"Kick ", "snare_", "hat", "Tom-", "perc"};
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i)
      names.push_back(stems[i % 5] + std::to_string(i / 5) + (i % 7 ? ".wav" : ".WAV"));
    std::shuffle(names.begin(), names.end(), std::mt19937(1));
    for (const std::string& n : names)
      close(open((path + "/" + n).c_str(), O_CREAT | O_WRONLY, 0644));
    for (int i = 0; i < 20; ++i)
      std::filesystem::create_directory(path + "/kit" + std::to_string(i));
  }
  ~BigFolder() { std::filesystem::remove_all(path); }
};

// The peer: every name read, nothing kept.
size_t readdirAlone(const std::string& path) {
  size_t n = 0;
  DIR* dir = opendir(path.c_str());
  while (const dirent* e = readdir(dir)) n += e->d_name[0] != 0;
  closedir(dir);
  return n;
}

void BM_OpenBrowserOn10000Files(benchmark::State& state) {
  const BigFolder folder;
  SampleBrowser browser;
  browser.naturalOrder = true;
  std::vector<double> ours, peer, ratios;
  for (auto _ : state) {
    double t = cpuSeconds();
    benchmark::DoNotOptimize(readdirAlone(folder.path));
    peer.push_back(cpuSeconds() - t);
    t = cpuSeconds();
    listSampleDirectory(browser, folder.path);
    ours.push_back(cpuSeconds() - t);
    ratios.push_back(ours.back() / peer.back());
    state.SetIterationTime(ours.back());
  }
  if (browser.entries.size() != 10020) state.SkipWithError("not every entry listed");
  state.counters["listing_sorted_cpu_ms"] = median(ours) * 1e3;
  state.counters["readdir_alone_cpu_ms"] = median(peer) * 1e3;
  state.counters["ratio_to_readdir"] = median(ratios);
  state.counters["target_ms"] = 50;
}
BENCHMARK(BM_OpenBrowserOn10000Files)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quorvel
