// Helpers shared by the WAV tool's tests: a scratch folder, WAV files written
// by hand and read back, songs written to files, running the program.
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

namespace quorvel::test {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plixtowav-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Names of everything in the folder (not below it), sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A PCM WAV file around `pcm` (bytes as the format stores them).
inline void writeWav(const std::string& path, int channels, int rate, int bits,
                     const std::string& pcm) {
  std::string out = "RIFF";
  put32(out, static_cast<uint32_t>(36 + pcm.size()));
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, static_cast<uint32_t>(channels));
  put32(out, static_cast<uint32_t>(rate));
  put32(out, static_cast<uint32_t>(rate * channels * bits / 8));
  put16(out, static_cast<uint32_t>(channels * bits / 8));
  put16(out, static_cast<uint32_t>(bits));
  out += "data";
  put32(out, static_cast<uint32_t>(pcm.size()));
  out += pcm;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << out;
}

using Frames = std::vector<std::pair<int16_t, int16_t>>;

// The bytes of 16-bit stereo frames, little-endian: what such a sample holds
// once loaded, since it is already in the output format.
inline std::string stereoBytes(const Frames& frames) {
  std::string pcm;
  for (const auto& [l, r] : frames) {
    put16(pcm, static_cast<uint16_t>(l));
    put16(pcm, static_cast<uint16_t>(r));
  }
  return pcm;
}

// Values that differ from frame to frame and between left and right, so that
// a frame read from the wrong place shows.
inline Frames ramp(int count, int seed = 0) {
  Frames frames;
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

// Runs the built program in `cwd` with `args`, standard output and error
// collected apart (error through a file, so neither pipe can fill up).
inline RunResult runProgram(const std::string& cwd, const std::vector<std::string>& args) {
  char errName[] = "/tmp/plixtowav-err-XXXXXX";
  const int errFd = mkstemp(errName);
  if (errFd < 0) std::abort();
  close(errFd);
  std::string command = "cd " + shellQuote(cwd) + " && " + shellQuote(PLIXTOWAV_PATH);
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
