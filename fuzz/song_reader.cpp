// The song reader on any bytes. Contract: what it accepts re-encodes with our
// writer to bytes it reads back equal, and reading never holds more than a
// small multiple of the input in memory.
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "song/song_file.h"

namespace {

// Bytes held by operator new, and the most held since the last reset.
std::atomic<size_t> held{0};
std::atomic<size_t> peak{0};

void* counted(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const size_t now = held += malloc_usable_size(p);
  size_t old = peak;
  while (now > old && !peak.compare_exchange_weak(old, now)) {
  }
  return p;
}

void uncounted(void* p) {
  if (!p) return;
  held -= malloc_usable_size(p);
  std::free(p);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

}  // namespace

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

namespace quorvel {
namespace {

bool sameData(const SongFileData& a, const SongFileData& b) {
  if (a.lastPattern != b.lastPattern || a.bpm != b.bpm || a.linesPerBeat != b.linesPerBeat)
    return false;
  if (a.samplePaths.size() != b.samplePaths.size() || a.channels.size() != b.channels.size())
    return false;
  for (size_t i = 0; i < a.samplePaths.size(); ++i)
    if (a.samplePaths[i] != b.samplePaths[i]) return false;
  for (size_t i = 0; i < a.channels.size(); ++i) {
    const Channel& x = a.channels[i];
    const Channel& y = b.channels[i];
    if (x.id != y.id || x.sampleIndex != y.sampleIndex || x.volume != y.volume ||
        x.savedLeft != y.savedLeft || x.savedRight != y.savedRight || x.left != y.left ||
        x.right != y.right || x.muted != y.muted || x.patterns != y.patterns)
      return false;
  }
  return true;
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  SongFileData read;
  const size_t start = held;
  peak = start;
  const ReadResult result = parseSongFile(data, size, read);
  // Path offsets (8 bytes a line, a line being at least one byte), the path
  // text, channel objects and patterns: well within 16 bytes per input byte.
  if (peak - start > 16 * size + 4096) fail("reading held more than 16 bytes per input byte");
  if (result.status != ReadStatus::Ok) return 0;

  Song song;
  song.lastPattern = read.lastPattern;
  song.bpm = read.bpm;
  song.linesPerBeat = read.linesPerBeat;
  for (size_t i = 0; i < read.samplePaths.size(); ++i)
    song.sampleBank.append(std::make_unique<Sample>(std::string(read.samplePaths[i])));
  song.channels = read.channels;
  const std::vector<uint8_t> again = encodeSong(song);

  SongFileData reread;
  if (parseSongFile(again.data(), again.size(), reread).status != ReadStatus::Ok)
    fail("re-encoded song refused");
  if (!sameData(read, reread)) fail("re-encoded song reads back different");
  // Every field is kept as read, so the bytes come back as they were, but
  // for the version (ours) and whatever followed the last record.
  if (again.size() > size || std::memcmp(again.data() + 4, data + 4, again.size() - 4) != 0)
    fail("re-encoded song differs from the bytes read");
  return 0;
}
