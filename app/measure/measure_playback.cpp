// What playback costs: quorvel's main loop playing an eight-channel song at
// 140 BPM (real SDL seams, dummy video and audio drivers) beside a minimal
// SDL loop that only blits a full screen, drains the events and flips 100
// times a second (and the same loop with an audio device playing silence,
// and with quorvel's whole SDL set-up: that device and joystick 0 as well).
// Each runs in a fresh process for a round of a few seconds, all taking
// turns, so that whatever else the machine does falls on each alike. Prints the processor time of
// each (getrusage: user + system, every thread) as a share of one core, their ratio and the mean
// step lateness.
//
//   measure_playback [rounds [seconds-per-round]]   (default 4 rounds of 2.5 s)
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/commands.h"
#include "app/sdl_seams.h"
#include "bench/window_counters.h"

namespace fs = std::filesystem;
using namespace quorvel;

namespace {

constexpr int MAX_LATENCY = 64;  // latencies above count as this

// What one round reports back to the parent through a pipe.
struct RoundResult {
  double cpu = 0;
  double mainThreadCpu = 0;  // of cpu: the thread that runs the loop
  double wall = 0;
  long passes = 0;
  long steps = 0;
  double latencySum = 0;
  int32_t worstLatency = 0;
  long latencyCounts[MAX_LATENCY + 1] = {};
  int channels = 0;
  uint64_t bytesShown = 0;  // handed to the display during the loop
  double serverCpu = 0;     // of the X server during the loop, when known
  bool ok = false;
};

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

double cpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// quorvel's own loop with an eight-channel song, playing from start-up on
// (or, without `play`, stopped); only the loop is measured.
RoundResult playRound(double runSeconds, bool play = true) {
  RoundResult r;
  SdlSeams seams;
  auto platform = makePlatform();
  App app(seams, *platform);
  FILE* trace = std::tmpfile();  // the trace is written and flushed as usual
  app.trace = trace;
  std::ostringstream warnings;  // no background picture here: composed on black
  app.errors = &warnings;
  int status = 0;
  if (!startUp(app, &status)) return r;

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
  if (play) {
    playStop(app);
  } else {
    // Stopped with nothing changing: measured once the start-up screen is
    // shown, as the waiting peer is measured once it drew its screen.
    for (int i = 0; i < 10 && app.pacing.changed; ++i) {
      runPass(app);
      paceLoop(app);
    }
  }

  const uint64_t shown0 = app.screen->shown.bytesShown;
  const double server0 = bench::xserverCpuSeconds();
  const double cpu0 = cpuSeconds();
  const double main0 = cpuSeconds(RUSAGE_THREAD);
  const double wall0 = wallSeconds();
  double wall = 0;
  while (app.running && (wall = wallSeconds() - wall0) < runSeconds) {
    runPass(app);
    ++r.passes;
    // The first step's lateness counts from the last tick of start-up, before
    // the tones were loaded: not a figure of the clock.
    if (app.transport.currentStep != app.transport.previousStep && r.passes > 1) {
      const int32_t l = app.transport.latency;
      ++r.steps;
      r.latencySum += l;
      r.worstLatency = std::max(r.worstLatency, l);
      ++r.latencyCounts[std::clamp(l, 0, MAX_LATENCY)];
    }
    paceLoop(app);
  }
  r.cpu = cpuSeconds() - cpu0;
  r.mainThreadCpu = cpuSeconds(RUSAGE_THREAD) - main0;
  r.wall = wall;
  r.bytesShown = app.screen->shown.bytesShown - shown0;
  r.serverCpu = bench::xserverCpuSeconds() - server0;
  r.channels = static_cast<int>(app.song.channels.size());  // 8 unless a tone failed to load
  r.ok = true;
  shutDown(app);
  std::fclose(trace);
  return r;
}

void silence(void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<size_t>(len)); }

// The floor: a full-screen blit, the event queue drained and a flip, 100
// times a second, paced by sleeping. With `audio`, an audio device of
// quorvel's format and buffer size plays silence beside it: what SDL's audio
// thread costs by itself.
// With `joystick`, the joystick subsystem is started and joystick 0 opened
// as quorvel does: on a desktop SDL then watches for game pads being
// plugged in, which costs every pass a little even with none there.
RoundResult minimalRound(double runSeconds, bool audio, bool joystick) {
  RoundResult r;
  const Uint32 systems =
      SDL_INIT_VIDEO | (audio ? SDL_INIT_AUDIO : 0) | (joystick ? SDL_INIT_JOYSTICK : 0);
  if (SDL_Init(systems) < 0) return r;
  SDL_Joystick* pad = joystick ? SDL_JoystickOpen(0) : nullptr;
  if (audio) {
    SDL_AudioSpec want = requestedSpec();
    want.callback = silence;
    if (SDL_OpenAudio(&want, nullptr) < 0) {
      SDL_Quit();
      return r;
    }
    SDL_PauseAudio(0);
  }
  SDL_Surface* video = SDL_SetVideoMode(320, 240, 16, 0);
  SDL_Surface* back = video ? SDL_DisplayFormat(video) : nullptr;
  if (!back) {
    SDL_Quit();
    return r;
  }
  SDL_FillRect(back, nullptr, SDL_MapRGB(back->format, 16, 20, 28));
  const double cpu0 = cpuSeconds();
  const double main0 = cpuSeconds(RUSAGE_THREAD);
  const double wall0 = wallSeconds();
  double wall = 0;
  while ((wall = wallSeconds() - wall0) < runSeconds) {
    const Uint32 start = SDL_GetTicks();
    SDL_BlitSurface(back, nullptr, video, nullptr);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_Flip(video);
    ++r.passes;
    const Uint32 spent = SDL_GetTicks() - start;
    if (spent < PASS_PERIOD_MS) SDL_Delay(PASS_PERIOD_MS - spent);
  }
  r.cpu = cpuSeconds() - cpu0;
  r.mainThreadCpu = cpuSeconds(RUSAGE_THREAD) - main0;
  r.wall = wall;
  r.ok = true;
  SDL_FreeSurface(back);
  if (pad) SDL_JoystickClose(pad);
  if (audio) SDL_CloseAudio();
  SDL_Quit();
  return r;
}

enum class Loop { Quorvel, Minimal, MinimalWithAudio, MinimalSameSetUp };

// Runs one round in a child process (fresh SDL, its own rusage).
RoundResult runChild(Loop loop, double runSeconds) {
  RoundResult r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    close(fds[0]);
    const RoundResult result =
        loop == Loop::Quorvel
            ? playRound(runSeconds)
            : minimalRound(runSeconds, loop != Loop::Minimal, loop == Loop::MinimalSameSetUp);
    const bool written = write(fds[1], &result, sizeof result) == sizeof result;
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  const bool read_ = read(fds[0], &r, sizeof r) == sizeof r;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!read_) r.ok = false;
  return r;
}

void add(RoundResult& sum, const RoundResult& r) {
  sum.cpu += r.cpu;
  sum.mainThreadCpu += r.mainThreadCpu;
  sum.wall += r.wall;
  sum.passes += r.passes;
  sum.steps += r.steps;
  sum.latencySum += r.latencySum;
  sum.worstLatency = std::max(sum.worstLatency, r.worstLatency);
  for (int i = 0; i <= MAX_LATENCY; ++i) sum.latencyCounts[i] += r.latencyCounts[i];
  sum.channels = std::max(sum.channels, r.channels);
}

// A run folder in a new temporary directory, made the working directory:
// the configuration and eight tones. Empty on failure.
std::string makeRunFolder() {
  std::string dir = (fs::temp_directory_path() / "quorvel-measure-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return "";
  }
  fs::current_path(dir);
  fs::create_directories("samples");
  fs::create_directories("saves");
  { std::ofstream("quorvel.conf") << "128\n0\n0\n0"; }
  const double tones[] = {55.0, 110.0, 220.0, 440.0, 660.0, 880.0, 1320.0, 1760.0};
  for (int i = 0; i < 8; ++i) {
    if (!writeTone("samples/tone" + std::to_string(i) + ".wav", tones[i], 4000 + 2000 * i)) {
      std::fprintf(stderr, "cannot write the tones: %s\n", sf_strerror(nullptr));
      return "";
    }
  }
  return dir;
}

// One round in this process on the display SDL finds (the window
// measurement, scripts/measure_window.sh): quorvel idle or playing, its own
// processor time and the X server's (bench/window_counters.h), step lateness
// and the bytes handed to the display.
int windowRound(const char* what, double seconds) {
  const bool play = std::strcmp(what, "playing") == 0;
  if (!play && std::strcmp(what, "idle") != 0) {
    std::fprintf(stderr, "measure_playback --window idle|playing SECONDS\n");
    return 2;
  }
  const fs::path previous = fs::current_path();
  const std::string dir = makeRunFolder();
  if (dir.empty()) return 1;
  const RoundResult r = playRound(seconds, play);
  fs::current_path(previous);
  fs::remove_all(dir);
  if (!r.ok) {
    std::fprintf(stderr, "quorvel did not start\n");
    return 1;
  }
  std::printf(
      "cpu %.4f xserver %.4f wall %.4f main %.4f passes %ld steps %ld lateness %.1f bytes %llu "
      "channels %d\n",
      r.cpu, r.serverCpu, r.wall, r.mainThreadCpu, r.passes, r.steps, r.latencySum,
      static_cast<unsigned long long>(r.bytesShown), r.channels);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--window") == 0) {
    return windowRound(argc > 2 ? argv[2] : "", argc > 3 ? std::atof(argv[3]) : 5.0);
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const double roundSeconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 2.5;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  const fs::path previous = fs::current_path();
  const std::string dir = makeRunFolder();
  if (dir.empty()) return 1;

  // The three loops take turns, each round starting with the next one, so
  // that none always runs first.
  const Loop loops[] = {Loop::Quorvel, Loop::Minimal, Loop::MinimalWithAudio,
                        Loop::MinimalSameSetUp};
  constexpr int LOOPS = 4;
  RoundResult results[LOOPS];
  bool failed = false;
  for (int i = 0; i < rounds && !failed; ++i) {
    for (int k = 0; k < LOOPS; ++k) {
      const int which = (i + k) % LOOPS;
      const RoundResult r = runChild(loops[which], roundSeconds);
      if (!r.ok) failed = true;
      add(results[which], r);
    }
  }
  const RoundResult& ours = results[0];
  const RoundResult& minimal = results[1];
  const RoundResult& minimalAudio = results[2];
  const RoundResult& sameSetUp = results[3];
  fs::current_path(previous);
  fs::remove_all(dir);
  if (failed) {
    std::fprintf(stderr, "a round failed to start\n");
    return 1;
  }

  const double oursShare = 100.0 * ours.cpu / ours.wall;
  const double minimalShare = 100.0 * minimal.cpu / minimal.wall;
  const double minimalAudioShare = 100.0 * minimalAudio.cpu / minimalAudio.wall;
  const double sameSetUpShare = 100.0 * sameSetUp.cpu / sameSetUp.wall;
  const double mean = ours.steps ? ours.latencySum / static_cast<double>(ours.steps) : 0.0;
  long seen = 0;
  int median = 0;
  for (int i = 0; i <= MAX_LATENCY; ++i) {
    seen += ours.latencyCounts[i];
    if (2 * seen > ours.steps) {
      median = i;
      break;
    }
  }
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf("rounds: %d of %.1f s each, taking turns; load average %.2f\n", rounds, roundSeconds,
              load[0]);
  std::printf("quorvel: %d channels at 140 BPM (step %d ms), %.0f passes a second\n", ours.channels,
              (60000 / 140) >> 2, ours.passes / ours.wall);
  std::printf("steps: %ld, mean lateness: %.3f ms (target below 1), median: %d ms, worst: %d ms\n",
              ours.steps, mean, median, ours.worstLatency);
  std::printf("minimal SDL loop (blit, events, flip, %.0f passes a second): %.2f %% of one core\n",
              minimal.passes / minimal.wall, minimalShare);
  std::printf(
      "quorvel playing: %.2f %% of one core (main thread %.2f %%, SDL's audio thread %.2f %%)\n",
      oursShare, 100.0 * ours.mainThreadCpu / ours.wall,
      100.0 * (ours.cpu - ours.mainThreadCpu) / ours.wall);
  std::printf("ratio to the minimal loop: %.2fx (target at most 1.3x)\n",
              minimalShare > 0 ? oursShare / minimalShare : 0.0);
  std::printf(
      "minimal loop with an audio device playing silence: %.2f %% of one core (%.2f %% "
      "in SDL's audio thread); quorvel's ratio to it: %.2fx\n",
      minimalAudioShare,
      100.0 * (minimalAudio.cpu - minimalAudio.mainThreadCpu) / minimalAudio.wall,
      minimalAudioShare > 0 ? oursShare / minimalAudioShare : 0.0);
  std::printf(
      "minimal loop with quorvel's SDL set-up (that audio device, joystick 0): %.2f %% of one "
      "core (main thread %.2f %%); quorvel's ratio to it: %.2fx, main thread to main thread "
      "%.2fx\n",
      sameSetUpShare, 100.0 * sameSetUp.mainThreadCpu / sameSetUp.wall,
      sameSetUpShare > 0 ? oursShare / sameSetUpShare : 0.0,
      sameSetUp.mainThreadCpu > 0
          ? (ours.mainThreadCpu / ours.wall) / (sameSetUp.mainThreadCpu / sameSetUp.wall)
          : 0.0);
  return 0;
}
