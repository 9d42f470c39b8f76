// Plays a song for ten seconds through the real main loop (real SDL seams,
// dummy video and audio drivers) and reports the CPU share of the process
// and the mean lateness of the steps.
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/sdl_seams.h"

namespace fs = std::filesystem;
using namespace quorvel;

namespace {

constexpr double RUN_SECONDS = 10.0;

// A decaying tone, 16-bit stereo 44100 Hz, written by libsndfile (the audio
// library's WAV decoder, already linked).
bool writeTone(const std::string& path, double frequency, int frames) {
  std::vector<int16_t> values(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    double env = std::exp(-6.0 * i / frames);
    auto v = static_cast<int16_t>(12000.0 * env * std::sin(2 * M_PI * frequency * i / 44100.0));
    values[2 * static_cast<size_t>(i)] = v;
    values[2 * static_cast<size_t>(i) + 1] = v;
  }
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const bool written = sf_writef_short(file, values.data(), frames) == frames;
  return sf_close(file) == 0 && written;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  const fs::path previous = fs::current_path();
  std::string dir = (fs::temp_directory_path() / "quorvel-measure-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::current_path(dir);
  fs::create_directories("samples");
  fs::create_directories("saves");
  { std::ofstream("quorvel.conf") << "128\n0\n0\n0"; }
  const double tones[] = {55.0, 110.0, 220.0, 440.0, 660.0, 880.0, 1320.0, 1760.0};
  for (int i = 0; i < 8; ++i) {
    if (!writeTone("samples/tone" + std::to_string(i) + ".wav", tones[i], 4000 + 2000 * i)) {
      std::fprintf(stderr, "cannot write the tones: %s\n", sf_strerror(nullptr));
      return 1;
    }
  }

  SdlSeams seams;
  auto platform = makePlatform();
  App app(seams, *platform);
  FILE* trace = std::tmpfile();  // the trace is written and flushed as usual
  app.trace = trace;
  int status = 0;
  if (!startUp(app, &status)) {
    std::fprintf(stderr, "start-up failed (%d)\n", status);
    return 1;
  }

  for (int i = 0; i < 8; ++i) addChannelFromFile(app, "tone" + std::to_string(i) + ".wav");
  while (app.song.lastPattern < 3) app.song.growLastPattern();
  const int32_t kinds[] = {Note, Note, NoteReverse, Note, NoteOff, Note, Reverse, Note};
  for (size_t c = 0; c < app.song.channels.size(); ++c) {
    for (auto& pattern : app.song.channels[c].patterns) {
      for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) {
        if ((s + static_cast<int32_t>(c)) % (2 + static_cast<int32_t>(c) % 3) == 0) {
          pattern[s].kind = kinds[(s + c) % 8];
        }
      }
    }
  }
  app.song.bpm = 140;
  app.transport.loopPattern = false;
  app.transport.loopSong = true;
  compose(app, ScreenMode::Grid);
  playStop(app);

  std::vector<int32_t> latencies;
  long passes = 0;
  const double cpu0 = cpuSeconds();
  const double wall0 = wallSeconds();
  double wall = 0;
  while (app.running && (wall = wallSeconds() - wall0) < RUN_SECONDS) {
    runPass(app);
    ++passes;
    if (app.transport.currentStep != app.transport.previousStep) {
      latencies.push_back(app.transport.latency);
    }
    paceLoop(app);
  }
  const double cpu = cpuSeconds() - cpu0;
  const size_t channels = app.song.channels.size();  // 8 unless a tone failed to load

  shutDown(app);
  std::fclose(trace);
  fs::current_path(previous);
  fs::remove_all(dir);

  double sum = 0;
  int32_t worst = 0;
  for (int32_t l : latencies) {
    sum += l;
    if (l > worst) worst = l;
  }
  const double mean = latencies.empty() ? 0.0 : sum / static_cast<double>(latencies.size());
  std::printf("channels: %zu, bpm: 140, step: %d ms\n", channels, (60000 / 140) >> 2);
  std::printf("wall: %.2f s, passes: %ld (%.0f per second)\n", wall, passes, passes / wall);
  std::vector<int32_t> sorted = latencies;
  std::sort(sorted.begin(), sorted.end());
  const int32_t median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  std::printf("steps: %zu, mean latency: %.3f ms, median: %d ms, worst: %d ms\n", latencies.size(),
              mean, median, worst);
  std::printf("cpu: %.3f s = %.1f %% of one core\n", cpu, 100.0 * cpu / wall);
  return 0;
}
