// Helpers shared by the audio tests: WAV files written by hand, a scratch
// directory, samples from value pairs. No SDL: the core tests use it too.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "song/song.h"

namespace quorvel::testing {

inline std::filesystem::path scratchDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("quorvel_audio_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A WAV file around `pcm`: integer PCM (format tag 1) or IEEE float (3).
inline void writeWav(const std::filesystem::path& path, int channels, int rate, int bits,
                     const std::string& pcm, int formatTag = 1) {
  std::string out = "RIFF";
  put32(out, static_cast<uint32_t>(36 + pcm.size()));
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, static_cast<uint32_t>(formatTag));
  put16(out, static_cast<uint32_t>(channels));
  put32(out, static_cast<uint32_t>(rate));
  put32(out, static_cast<uint32_t>(rate * channels * bits / 8));
  put16(out, static_cast<uint32_t>(channels * bits / 8));
  put16(out, static_cast<uint32_t>(bits));
  out += "data";
  put32(out, static_cast<uint32_t>(pcm.size()));
  out += pcm;
  std::ofstream(path, std::ios::binary) << out;
}

// A sample in the device format from left/right value pairs.
inline std::unique_ptr<Sample> makeFrames(const std::vector<std::pair<int16_t, int16_t>>& frames) {
  auto sample = std::make_unique<Sample>();
  sample->length = static_cast<uint32_t>(frames.size() * 4);
  // Exactly `length` bytes, so that a read past the end shows under ASan.
  sample->data = std::make_unique<uint8_t[]>(frames.size() * 4);
  for (size_t i = 0; i < frames.size(); ++i) {
    auto l = static_cast<uint16_t>(frames[i].first);
    auto r = static_cast<uint16_t>(frames[i].second);
    sample->data[i * 4] = static_cast<uint8_t>(l & 0xFF);
    sample->data[i * 4 + 1] = static_cast<uint8_t>(l >> 8);
    sample->data[i * 4 + 2] = static_cast<uint8_t>(r & 0xFF);
    sample->data[i * 4 + 3] = static_cast<uint8_t>(r >> 8);
  }
  return sample;
}

}  // namespace quorvel::testing
