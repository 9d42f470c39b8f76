// Helpers shared by the WAV tool's tests: WAV files read back, songs written
// to files, running the program.
#pragma once

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "song/song.h"
#include "song/song_file.h"
#include "testing/files.h"
#include "testing/wav.h"

namespace quorvel::test {

// Values that differ from frame to frame and between left and right, so that
// a frame read from the wrong place shows.
inline testing::Frames ramp(int count, int seed = 0) {
  testing::Frames frames;
  for (int i = 0; i < count; ++i) {
    frames.emplace_back(static_cast<int16_t>((i * 37 + seed * 101) % 4001 - 2000),
                        static_cast<int16_t>(3000 - (i * 53 + seed * 7) % 6007));
  }
  return frames;
}

// A song on the given sample paths: `channels` channels, channel c on sample
// c % paths, default levels, empty steps.
inline Song makeSong(const std::vector<std::string>& paths, int channels, int32_t lastPattern,
                     int32_t bpm) {
  Song song;
  song.lastPattern = lastPattern;
  song.bpm = bpm;
  for (const std::string& p : paths) song.sampleBank.append(std::make_unique<Sample>(p));
  for (int c = 0; c < channels; ++c) {
    song.channels.emplace_back(paths.empty() ? 0 : c % static_cast<int>(paths.size()), lastPattern);
    song.channels.back().id = c;
  }
  return song;
}

// Step n counted across patterns.
inline void setStep(Channel& channel, int32_t n, int32_t kind, int32_t param = 0) {
  Step& s = channel.patterns[static_cast<size_t>(n / STEPS_PER_PATTERN)][n % STEPS_PER_PATTERN];
  s.kind = kind;
  s.param = param;
}

inline void saveSong(const std::string& path, const Song& song) {
  if (!writeSongFile(path, song).ok) std::abort();
}

// Interleaved 16-bit frames of a WAV file with its format; empty when it
// cannot be read.
struct WavContents {
  bool read = false;
  int rate = 0;
  int channels = 0;
  int format = 0;
  std::vector<int16_t> values;
};

inline WavContents readWav(const std::string& path) {
  WavContents w;
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return w;
  w.read = true;
  w.rate = info.samplerate;
  w.channels = info.channels;
  w.format = info.format;
  // Read to the end rather than trusting the header: a file written to a
  // pipe may say its length is unknown.
  std::vector<int16_t> block(4096 * static_cast<size_t>(info.channels));
  for (;;) {
    const sf_count_t got = sf_readf_short(file, block.data(), 4096);
    if (got <= 0) break;
    w.values.insert(w.values.end(), block.begin(), block.begin() + got * info.channels);
  }
  sf_close(file);
  return w;
}

inline std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program as a shell command: in a cross build, behind the emulator that
// runs it (no binfmt_misc is assumed).
inline std::string plixtowavCommand() {
  const std::string runner = PLIXTOWAV_RUNNER;
  return (runner.empty() ? "" : runner + " ") + shellQuote(PLIXTOWAV_PATH);
}

// Runs the built program in `cwd` with `args`, standard output and error
// collected apart (error through a file, so neither pipe can fill up).
inline RunResult runProgram(const std::string& cwd, const std::vector<std::string>& args) {
  char errName[] = "/tmp/plixtowav-err-XXXXXX";
  const int errFd = mkstemp(errName);
  if (errFd < 0) std::abort();
  close(errFd);
  std::string command = "cd " + shellQuote(cwd) + " && " + plixtowavCommand();
  for (const std::string& a : args) command += " " + shellQuote(a);
  command += " 2>" + shellQuote(errName);
  RunResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) std::abort();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int wait = pclose(pipe);
  r.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  r.err = slurp(errName);
  unlink(errName);
  return r;
}

}  // namespace quorvel::test
