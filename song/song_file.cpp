#include "song/song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "song/atomic_file.h"

namespace quorvel {

namespace {

constexpr size_t HEADER_BYTES = 24;
constexpr size_t RECORD_FIELD_BYTES = 28;
constexpr size_t STEP_BYTES = 8;
constexpr size_t PATTERN_BYTES = STEPS_PER_PATTERN * STEP_BYTES;

// Byte by byte, so the file reads the same on any host; compilers merge these
// into single loads and stores where the host is little-endian anyway.
inline void putInt(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline int32_t getInt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

size_t recordBytes(int32_t lastPattern) {
  return RECORD_FIELD_BYTES + PATTERN_BYTES * (static_cast<size_t>(lastPattern) + 1);
}

// Header and path lines.
std::vector<uint8_t> encodeHead(const Song& song) {
  size_t size = HEADER_BYTES;
  for (int32_t i = 0; i < song.sampleBank.size(); ++i) size += song.sampleBank[i].path.size() + 1;
  std::vector<uint8_t> out(size);
  uint8_t* p = out.data();
  putInt(p + 0, SONG_FILE_VERSION);
  putInt(p + 4, song.lastPattern);
  putInt(p + 8, song.bpm);
  putInt(p + 12, song.linesPerBeat);
  putInt(p + 16, static_cast<int32_t>(song.channels.size()));
  putInt(p + 20, song.sampleBank.size());
  p += HEADER_BYTES;
  for (int32_t i = 0; i < song.sampleBank.size(); ++i) {
    const std::string& path = song.sampleBank[i].path;
    std::memcpy(p, path.data(), path.size());
    p += path.size();
    *p++ = '\n';
  }
  return out;
}

// One channel record of recordBytes(lastPattern) bytes. The saved gains and
// the mute flag come before the live levels on disk.
void encodeRecord(const Channel& c, int32_t lastPattern, uint8_t* p) {
  putInt(p + 0, c.sampleIndex);
  putInt(p + 4, c.savedLeft);
  putInt(p + 8, c.savedRight);
  putInt(p + 12, c.muted);
  putInt(p + 16, c.volume);
  putInt(p + 20, c.left);
  putInt(p + 24, c.right);
  p += RECORD_FIELD_BYTES;
  const size_t patterns = static_cast<size_t>(lastPattern) + 1;
  const size_t held = std::min(patterns, c.patterns.size());
  for (size_t i = 0; i < held; ++i) {
    const Pattern& pattern = c.patterns[i];
    for (const Step& step : pattern.steps) {
      putInt(p, step.kind);
      putInt(p + 4, step.param);
      p += STEP_BYTES;
    }
  }
  // A channel never holds fewer patterns than the song has; should one do so,
  // the file still gets a complete record, with empty steps.
  std::memset(p, 0, (patterns - held) * PATTERN_BYTES);
}

ReadResult damaged(std::string reason) { return {ReadStatus::Damaged, std::move(reason)}; }

bool validLevel(int32_t v) { return v >= 0 && v <= MAX_LEVEL; }

ReadResult parseInto(const uint8_t* bytes, size_t size, SongFileData& data) {
  if (size < HEADER_BYTES) return damaged("file is shorter than its header");
  data.version = getInt(bytes + 0);
  data.lastPattern = getInt(bytes + 4);
  data.bpm = getInt(bytes + 8);
  data.linesPerBeat = getInt(bytes + 12);
  const int32_t channelCount = getInt(bytes + 16);
  const int32_t sampleCount = getInt(bytes + 20);

  if (data.lastPattern < 0 || data.lastPattern > MAX_LAST_PATTERN)
    return damaged("pattern count " + std::to_string(data.lastPattern) + " is out of range");
  if (data.bpm < 1) return damaged("tempo " + std::to_string(data.bpm) + " is below 1");
  if (data.linesPerBeat < 1 || data.linesPerBeat > 16)
    return damaged("lines per beat " + std::to_string(data.linesPerBeat) + " is out of range");
  if (channelCount < 0 || channelCount > MAX_CHANNELS)
    return damaged("channel count " + std::to_string(channelCount) + " is out of range");
  if (sampleCount < 0) return damaged("sample count " + std::to_string(sampleCount) + " is negative");

  const uint8_t* p = bytes + HEADER_BYTES;
  const uint8_t* const end = bytes + size;

  // Every path line takes at least its line feed.
  if (static_cast<size_t>(sampleCount) > static_cast<size_t>(end - p))
    return damaged("file is shorter than its sample list");
  data.samplePaths.reserve(static_cast<size_t>(sampleCount));
  for (int32_t i = 0; i < sampleCount; ++i) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (!lf) return damaged("file is shorter than its sample list");
    const uint8_t* lineEnd = static_cast<const uint8_t*>(lf);
    data.samplePaths.emplace_back(reinterpret_cast<const char*>(p), static_cast<size_t>(lineEnd - p));
    p = lineEnd + 1;
  }

  const size_t record = recordBytes(data.lastPattern);
  if (static_cast<size_t>(channelCount) > static_cast<size_t>(end - p) / record)
    return damaged("file is shorter than its channel records");

  const size_t patterns = static_cast<size_t>(data.lastPattern) + 1;
  data.channels.reserve(static_cast<size_t>(channelCount));
  for (int32_t n = 0; n < channelCount; ++n) {
    Channel c;
    c.id = n;
    c.sampleIndex = getInt(p + 0);
    c.savedLeft = getInt(p + 4);
    c.savedRight = getInt(p + 8);
    c.muted = getInt(p + 12);
    c.volume = getInt(p + 16);
    c.left = getInt(p + 20);
    c.right = getInt(p + 24);
    p += RECORD_FIELD_BYTES;
    if (c.sampleIndex < 0 || c.sampleIndex >= sampleCount)
      return damaged("channel " + std::to_string(n) + " names sample " + std::to_string(c.sampleIndex) +
                     ", which is not listed");
    if (c.muted != 0 && c.muted != 1)
      return damaged("channel " + std::to_string(n) + " has mute flag " + std::to_string(c.muted));
    if (!validLevel(c.volume) || !validLevel(c.left) || !validLevel(c.right) || !validLevel(c.savedLeft) ||
        !validLevel(c.savedRight))
      return damaged("channel " + std::to_string(n) + " has a level outside 0 to 254");

    c.patterns.resize(patterns);
    for (Pattern& pattern : c.patterns) {
      for (Step& step : pattern.steps) {
        step.kind = getInt(p);
        step.param = getInt(p + 4);
        p += STEP_BYTES;
      }
    }
    data.channels.push_back(std::move(c));
  }
  return {};
}

}  // namespace

ReadResult parseSongFile(const uint8_t* bytes, size_t size, SongFileData& out) {
  try {
    SongFileData data;
    ReadResult result = parseInto(bytes, size, data);
    if (result.status == ReadStatus::Ok) out = std::move(data);
    return result;
  } catch (const std::bad_alloc&) {
    return {ReadStatus::OutOfMemory, "not enough memory for the song"};
  }
}

ReadResult readSongFile(const std::string& path, SongFileData& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {ReadStatus::CannotOpen, std::strerror(errno)};

  ReadResult result;
  try {
    struct stat st;
    size_t capacity = 1 << 16;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
      capacity = static_cast<size_t>(st.st_size) + 1;  // + 1: the end shows without growing
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
    size_t size = 0;
    for (;;) {
      if (size == capacity) {
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity * 2]);
        std::memcpy(bigger.get(), buffer.get(), size);
        buffer = std::move(bigger);
        capacity *= 2;
      }
      const ssize_t n = ::read(fd, buffer.get() + size, capacity - size);
      if (n < 0) {
        if (errno == EINTR) continue;
        result = {ReadStatus::CannotOpen, std::strerror(errno)};
        break;
      }
      if (n == 0) break;
      size += static_cast<size_t>(n);
    }
    ::close(fd);
    if (result.status != ReadStatus::Ok) return result;
    return parseSongFile(buffer.get(), size, out);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return {ReadStatus::OutOfMemory, "not enough memory for the file"};
  }
}

std::vector<uint8_t> encodeSong(const Song& song) {
  std::vector<uint8_t> out = encodeHead(song);
  const size_t head = out.size();
  const size_t record = recordBytes(song.lastPattern);
  out.resize(head + record * song.channels.size());
  uint8_t* p = out.data() + head;
  for (const Channel& c : song.channels) {
    encodeRecord(c, song.lastPattern, p);
    p += record;
  }
  return out;
}

WriteResult writeSongFile(const std::string& path, const Song& song) {
  // The path block is line-based: a path holding a line feed would shift every
  // later line and make the file unreadable.
  for (int32_t i = 0; i < song.sampleBank.size(); ++i)
    if (song.sampleBank[i].path.find('\n') != std::string::npos)
      return {false, "sample path holds a line feed: " + song.sampleBank[i].path};

  std::unique_ptr<uint8_t[]> chunk;
  try {
    const std::vector<uint8_t> head = encodeHead(song);
    const size_t record = recordBytes(song.lastPattern);
    // Records go out a few at a time through one reusable buffer, so saving
    // needs no second copy of a large song.
    const size_t perChunk = std::max<size_t>(1, (size_t{1} << 20) / record);
    chunk.reset(new uint8_t[perChunk * record]);
    const AtomicWriteResult r = writeFileAtomically(path, [&](const ByteSink& sink) {
      if (!sink(head.data(), head.size())) return;
      size_t filled = 0;
      for (const Channel& c : song.channels) {
        encodeRecord(c, song.lastPattern, chunk.get() + filled * record);
        if (++filled == perChunk) {
          if (!sink(chunk.get(), filled * record)) return;
          filled = 0;
        }
      }
      if (filled > 0) sink(chunk.get(), filled * record);
    });
    return {r.ok, r.reason};
  } catch (const std::bad_alloc&) {
    return {false, "not enough memory"};
  }
}

}  // namespace quorvel
