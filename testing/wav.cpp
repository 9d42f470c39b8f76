/*
 * Composes WAV files in memory and writes them to disk. The 16-bit writer is the base: the 32-bit
 * one calls it twice, low half first, and the header and the stereo frames are built from them.
 * Sizes and rates in the header are computed from the arguments, which are not checked against
 * each other.
 */
#include "testing/wav.h"

#include <fstream>

namespace quorvel::testing {

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string wavBytes(int channels, int rate, int bits, const std::string& pcm, int formatTag) {
  std::string out = "RIFF";
  // The 36 counts the header bytes after this field: 4 for WAVE, 24 for the format chunk, 8 for
  // the data chunk's head.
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
  return out + pcm;
}

void writeWav(const std::filesystem::path& path, int channels, int rate, int bits,
              const std::string& pcm, int formatTag) {
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  // The temporary stream closes at the end of the statement, so the bytes are flushed before the
  // caller goes on.
  std::ofstream(path, std::ios::binary) << wavBytes(channels, rate, bits, pcm, formatTag);
}

std::string stereoBytes(const Frames& frames) {
  std::string pcm;
  for (const auto& [l, r] : frames) {
    put16(pcm, static_cast<uint16_t>(l));
    put16(pcm, static_cast<uint16_t>(r));
  }
  return pcm;
}

}  // namespace quorvel::testing
