// The song reader on any bytes. Contract: the bytes read from memory and the
// same bytes read from a file come to the same result and the same song; what
// it accepts re-encodes with our writer to bytes it reads back equal; and
// reading never holds more than a small multiple of the input in memory.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "song/song_file.h"
#include "testing/songs.h"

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

// The file each input is written to, made once and removed at exit.
char scratchPath[] = "/tmp/quorvel-fuzz-song-XXXXXX";

void removeScratch() { ::unlink(scratchPath); }

const char* scratchFile(const uint8_t* data, size_t size) {
  static const bool made = [] {
    const int fd = ::mkstemp(scratchPath);
    if (fd < 0) return false;
    ::close(fd);
    std::atexit(removeScratch);
    return true;
  }();
  if (!made) fail("cannot make a scratch file");
  const int fd = ::open(scratchPath, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) fail("cannot write the scratch file");
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) fail("cannot write the scratch file");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return scratchPath;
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

  const char* path = scratchFile(data, size);
  SongFileData fromFile;
  peak = held.load();
  const size_t fileStart = held;
  const ReadResult fileResult = readSongFile(path, fromFile);
  // The same, and the file's buffer, which grows to at most twice the file.
  if (peak - fileStart > 18 * size + 4096) fail("reading a file held more than 18 bytes per byte");
  if (fileResult.status != result.status || fileResult.reason != result.reason ||
      fileResult.version != result.version)
    fail("memory and file come to different results");
  if (result.status != ReadStatus::Ok) return 0;
  if (!(read == fromFile)) fail("memory and file read different songs");

  const std::vector<uint8_t> again = encodeSong(quorvel::testing::songFrom(read));

  SongFileData reread;
  if (parseSongFile(again.data(), again.size(), reread).status != ReadStatus::Ok)
    fail("re-encoded song refused");
  reread.version = read.version;  // ours, whatever the input said
  if (!(read == reread)) fail("re-encoded song reads back different");
  // Every field is kept as read, so the bytes come back as they were, but
  // for the version (ours) and whatever followed the last record.
  if (again.size() > size || std::memcmp(again.data() + 4, data + 4, again.size() - 4) != 0)
    fail("re-encoded song differs from the bytes read");
  return 0;
}
