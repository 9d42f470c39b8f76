// The whole converter, from the bytes of a song file to the bytes of the MIDI
// file, through the program's own entry point and real files. Contract: a
// song that is converted gives a format-1 file that walks cleanly, with one
// track per channel plus the tempo track and every track closed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/plixtomid/converter.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

uint32_t be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// Walks one track chunk's events; false at the first thing out of place.
bool walkTrack(const uint8_t* p, size_t size) {
  size_t i = 0;
  uint8_t running = 0;
  bool ended = false;
  while (i < size) {
    if (ended) return false;  // bytes after the end-of-track event
    // Delta time: at most four bytes, the last one without its top bit.
    for (int n = 1;; ++n) {
      if (i >= size || n > 4) return false;
      if (!(p[i++] & 0x80)) break;
    }
    if (i >= size) return false;
    const uint8_t status = p[i];
    if (status == 0xFF) {
      if (i + 2 >= size) return false;
      const uint8_t type = p[i + 1];
      const uint8_t length = p[i + 2];  // our meta events are short
      if (length & 0x80) return false;
      i += 3;
      if (i + length > size) return false;
      if (type == 0x2F) {
        if (length != 0) return false;
        ended = true;
      } else if (type == 0x51 && length != 3) {
        return false;
      }
      i += length;
      running = 0;
      continue;
    }
    if (status & 0x80) {
      if (status >= 0xF0) return false;
      running = status;
      ++i;
    } else if (running == 0) {
      return false;
    }
    const int kind = running & 0xF0;
    const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (i + dataBytes > size) return false;
    for (int d = 0; d < dataBytes; ++d)
      if (p[i + d] & 0x80) return false;
    i += dataBytes;
  }
  return ended;
}

// Header, then `tracks` track chunks exactly filling the file.
bool walkMidi(const std::vector<uint8_t>& f, uint32_t tracks) {
  if (f.size() < 14 || std::string(f.begin(), f.begin() + 4) != "MThd" || be(&f[4], 4) != 6)
    return false;
  if (be(&f[8], 2) != 1 || be(&f[10], 2) != tracks || be(&f[12], 2) != quorvel::MIDI_DIVISION)
    return false;
  size_t at = 14;
  for (uint32_t t = 0; t < tracks; ++t) {
    if (at + 8 > f.size() || std::string(f.begin() + at, f.begin() + at + 4) != "MTrk")
      return false;
    const size_t length = be(&f[at + 4], 4);
    at += 8;
    if (length > f.size() - at || !walkTrack(&f[at], length)) return false;
    at += length;
  }
  return at == f.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  static const std::string dir = [] {
    std::string pattern =
        (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/plixfuzz-XXXXXX");
    if (!mkdtemp(pattern.data())) fail("no scratch directory");
    return pattern;
  }();
  const std::string input = dir + "/song.plix";
  const std::string output = dir + "/song.mid";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::remove(output.c_str());

  // The last byte's low bit picks the mode with a note-off before every note.
  const bool noteOffs = size > 0 && (data[size - 1] & 1);
  const char* argv[] = {"plixtomid", input.c_str(), "x"};
  std::ostringstream messages;
  const int status = runPlixToMid(noteOffs ? 3 : 2, argv, messages);

  SongFileData song;
  const bool readable = parseSongFile(data, size, song).status == ReadStatus::Ok;
  const bool converted = messages.str().find("Finished exporting MIDI file") != std::string::npos;
  if (readable != (status == 0)) fail("exit status disagrees with the reader");
  if (converted != readable) fail("a readable song was not converted, or the reverse");
  if (converted) {
    std::ifstream in(output, std::ios::binary);
    const std::vector<uint8_t> midi{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (!walkMidi(midi, static_cast<uint32_t>(song.channels.size()) + 1))
      fail("MIDI file does not walk");
  } else if (access(output.c_str(), F_OK) == 0) {
    fail("a MIDI file was left by a failed conversion");
  }
  return 0;
}
