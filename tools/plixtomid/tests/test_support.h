// Helpers shared by the converter's tests: file bytes, small songs and
// running the built program.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/song_file.h"
#include "testing/files.h"

namespace quorvel::test {

using Bytes = std::vector<uint8_t>;

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A song with `channels` channels on one sample, default levels, empty steps.
inline Song makeSong(int channels, int32_t lastPattern = 0, int32_t bpm = 120) {
  Song song;
  song.lastPattern = lastPattern;
  song.bpm = bpm;
  song.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  for (int c = 0; c < channels; ++c) {
    song.channels.emplace_back(0, lastPattern);
    song.channels.back().id = c;
  }
  return song;
}

inline void setStep(Channel& channel, int32_t n, int32_t kind) {
  channel.patterns[static_cast<size_t>(n / STEPS_PER_PATTERN)][n % STEPS_PER_PATTERN].kind = kind;
}

inline std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

struct RunResult {
  int status = -1;  // exit status as the shell reports it
  std::string output;
};

// Runs `command` through the shell, collecting its standard output.
inline RunResult runCommand(const std::string& command) {
  RunResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int wait = pclose(pipe);
  r.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return r;
}

// The program as a shell command: in a cross build, behind the emulator that
// runs it (no binfmt_misc is assumed).
inline std::string plixtomidCommand() {
  const std::string runner = PLIXTOMID_RUNNER;
  return (runner.empty() ? "" : runner + " ") + shellQuote(PLIXTOMID_PATH);
}

inline RunResult runPlixToMidProgram(const std::vector<std::string>& args) {
  std::string command = plixtomidCommand();
  for (const std::string& a : args) command += " " + shellQuote(a);
  return runCommand(command);
}

}  // namespace quorvel::test
