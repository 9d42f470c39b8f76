// WAV files written byte by byte, as the format lays them out, so that a test
// controls every field the loader reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testing {

// Little-endian integers appended to `out`.
void put16(std::string& out, uint32_t v);
void put32(std::string& out, uint32_t v);

// The bytes of a WAV file around `pcm` (bytes as the format stores them):
// format tag 1 (integer PCM), 3 (IEEE float), 6 (A-law) or 7 (mu-law).
std::string wavBytes(int channels, int rate, int bits, const std::string& pcm, int formatTag = 1);

// Such a file at `path`, its folder made first.
void writeWav(const std::filesystem::path& path, int channels, int rate, int bits,
              const std::string& pcm, int formatTag = 1);

// A WAV file whose data chunk holds `dataBytes` bytes of zeros that take no
// disk: the header is written and the file then extended (ftruncate), so a
// test can hand the loader gigabytes without writing them.
void writeSparseWav(const std::filesystem::path& path, int channels, int rate, int bits,
                    uint32_t dataBytes, int formatTag = 1);

using Frames = std::vector<std::pair<int16_t, int16_t>>;

// The bytes of 16-bit stereo frames, little-endian: what such a sample holds
// once loaded, since it is already in the output format.
std::string stereoBytes(const Frames& frames);

}  // namespace quorvel::testing
