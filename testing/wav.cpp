/*
 * Builds WAV data in memory and writes it to disk. The integer helpers append to a string,
 * wavBytes uses them to lay a 44-byte header before the samples, and both file writers start from
 * its result.
 */
#include "testing/wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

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
  // This size counts what follows the field: 4 bytes of "WAVE", 8 + 16 for the format chunk and 8
  // for the data chunk's head make 36.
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
  std::ofstream(path, std::ios::binary) << wavBytes(channels, rate, bits, pcm, formatTag);
}

void writeSparseWav(const std::filesystem::path& path, int channels, int rate, int bits,
                    uint32_t dataBytes, int formatTag) {
  // Built around no samples, the header says 36 and 0, and both sizes are then overwritten in
  // place. With dataBytes 1000 they become 1036 and 1000, and the file is 1044 bytes long.
  std::string header = wavBytes(channels, rate, bits, "", formatTag);
  std::string sizes;
  put32(sizes, 36 + dataBytes);
  header.replace(4, 4, sizes);
  sizes.clear();
  put32(sizes, dataBytes);
  header.replace(header.size() - 4, 4, sizes);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool written =
      fd >= 0 && ::write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
      ::ftruncate(fd, static_cast<off_t>(header.size() + dataBytes)) == 0;
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + path.string());
}

std::string stereoBytes(const Frames& frames) {
  std::string pcm;
  // Left goes before right, so the frame (1, -2) becomes the bytes 01 00 FE FF.
  for (const auto& [l, r] : frames) {
    put16(pcm, static_cast<uint16_t>(l));
    put16(pcm, static_cast<uint16_t>(r));
  }
  return pcm;
}

}  // namespace quorvel::testing
