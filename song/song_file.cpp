#include "song/song_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "song/atomic_file.h"
#include "song/regular_file.h"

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
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

size_t recordBytes(int32_t lastPattern) {
  return RECORD_FIELD_BYTES + PATTERN_BYTES * (static_cast<size_t>(lastPattern) + 1);
}

// Header and path lines.
std::vector<uint8_t> encodeHead(const Song& song) {
  size_t size = HEADER_BYTES;
  for (int32_t i = 0; i < song.sampleBank.size(); ++i) size += song.sampleBank.path(i).size() + 1;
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
    const std::string& path = song.sampleBank.path(i);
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

// Appends `count` patterns decoded from `b`, a few at a time through a small
// array that stays in the cache: the song's memory is written once, by
// copies the compiler makes wide.
void decodePatterns(std::vector<Pattern>& out, const uint8_t* b, size_t count) {
  constexpr size_t BATCH = 16;
  Pattern batch[BATCH];
  while (count > 0) {
    const size_t n = std::min(count, BATCH);
    for (size_t i = 0; i < n; ++i) {
      for (Step& step : batch[i].steps) {
        step.kind = getInt(b);
        step.param = getInt(b + 4);
        b += STEP_BYTES;
      }
    }
    out.insert(out.end(), batch, batch + n);
    count -= n;
  }
}

// Makes the whole pages within [p, p + bytes) present and writable in one
// call, where the kernel offers it (Linux 5.14 on): new memory otherwise
// faults in a page at a time as it is first written, and those faults cost
// more than decoding the steps. Below 64 KB the call costs more than it
// saves (small blocks mostly reuse memory already present). Elsewhere
// nothing happens.
void populate(const void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes < (size_t{64} << 10)) return;
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

// Bytes already in memory.
class MemorySource {
 public:
  MemorySource(const uint8_t* bytes, size_t size) : p_(bytes), end_(bytes + size) {}
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  bool failed() const { return false; }
  int error() const { return 0; }
  // The next n bytes, or nullptr when fewer remain.
  const uint8_t* take(size_t n) {
    if (remaining() < n) return nullptr;
    const uint8_t* at = p_;
    p_ += n;
    return at;
  }
  bool skip(size_t n) { return take(n) != nullptr; }
  bool takePatterns(std::vector<Pattern>& out, size_t count) {
    const uint8_t* b = take(count * PATTERN_BYTES);
    if (!b) return false;
    decodePatterns(out, b, count);
    return true;
  }
  // The bytes up to the next line feed, which is consumed; false without one.
  // The view lasts until the next take.
  bool takeLine(std::string_view& line) {
    const void* lf = std::memchr(p_, '\n', remaining());
    if (!lf) return false;
    const uint8_t* lineEnd = static_cast<const uint8_t*>(lf);
    line = std::string_view(reinterpret_cast<const char*>(p_), static_cast<size_t>(lineEnd - p_));
    p_ = lineEnd + 1;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// A regular file read through one small buffer, so that a large song is
// decoded straight into its patterns without a second copy of the file.
// Reads name their offset: a source may skip what it does not need.
class FileSource {
 public:
  // Pieces of `chunk` bytes, and no bigger buffer than the file: a small song
  // should not pay for a large one.
  FileSource(int fd, size_t fileSize, size_t chunk)
      : fd_(fd), unread_(fileSize), buffer_(std::min(chunk, fileSize + 1)) {}
  size_t remaining() const { return static_cast<size_t>(end_ - pos_) + unread_; }
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

  const uint8_t* take(size_t n) {
    if (static_cast<size_t>(end_ - pos_) < n && !fill(n)) return nullptr;
    const uint8_t* at = buffer_.data() + pos_;
    pos_ += n;
    return at;
  }
  // Passes over n bytes without reading what is not in the buffer yet. Once
  // a skip passes over more than a buffer, reads fetch only what is asked
  // for: a whole buffer would mostly hold bytes the next skip passes over.
  bool skip(size_t n) {
    const size_t have = end_ - pos_;
    if (n <= have) {
      pos_ += n;
      return true;
    }
    n -= have;
    pos_ = end_ = 0;
    if (n > unread_) {
      unread_ = 0;
      return false;
    }
    offset_ += static_cast<off_t>(n);
    unread_ -= n;
    sparse_ = n >= buffer_.size();
    return true;
  }
  bool takePatterns(std::vector<Pattern>& out, size_t count) {
    while (count > 0) {
      if (static_cast<size_t>(end_ - pos_) < PATTERN_BYTES && !fill(PATTERN_BYTES)) return false;
      const size_t n = std::min(count, (end_ - pos_) / PATTERN_BYTES);
      decodePatterns(out, buffer_.data() + pos_, n);
      pos_ += n * PATTERN_BYTES;
      count -= n;
    }
    return true;
  }
  bool takeLine(std::string_view& line) {
    size_t searched = pos_;
    for (;;) {
      const void* lf = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
      if (lf) {
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(lf) - buffer_.data());
        line = std::string_view(reinterpret_cast<const char*>(buffer_.data() + pos_), at - pos_);
        pos_ = at + 1;
        return true;
      }
      const size_t have = end_ - pos_;
      if (unread_ == 0 || !fill(have + 1)) return false;
      searched = pos_ + have;
    }
  }

 private:
  // Makes at least n bytes available from pos_ on.
  bool fill(size_t n) {
    const size_t have = end_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, have);
    pos_ = 0;
    end_ = have;
    if (buffer_.size() < n) buffer_.resize(std::max(n, buffer_.size() * 2));
    while (end_ < n && unread_ > 0) {
      const size_t room = buffer_.size() - end_;
      const size_t want =
          std::min(sparse_ ? std::min(room, std::max(n - end_, SPARSE_READ)) : room, unread_);
      const ssize_t got = ::pread(fd_, buffer_.data() + end_, want, offset_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = errno;
      if (got <= 0) {
        unread_ = 0;  // the file ended before its size said: it is short
        return false;
      }
      end_ += static_cast<size_t>(got);
      unread_ -= static_cast<size_t>(got);
      offset_ += got;
    }
    return end_ >= n;
  }

  static constexpr size_t SPARSE_READ = size_t{4} << 10;

  int fd_;
  size_t unread_;
  bool sparse_ = false;
  off_t offset_ = 0;  // of the byte after the buffer's end
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  int error_ = 0;
};

// Reading a large song in pieces of this size costs nothing more than
// reading it whole, and it stays below the size at which the C library maps
// memory afresh for every buffer.
constexpr size_t CHUNK = size_t{64} << 10;

// Check: every count, value and length, with nothing kept but the header's
// values. Decode: the same checks again (the file may have changed since),
// with everything kept.
enum class Pass { Check, Decode };

// What the check learns, and the decoding uses to size its lists.
struct Counts {
  int32_t channels = 0;
  int32_t samples = 0;
  size_t pathText = 0;
};

template <Pass pass, class Source>
ReadResult parseInto(Source& in, SongFileData& data, Counts& counts) {
  const uint8_t* h = in.take(HEADER_BYTES);
  if (!h) return damaged("file is shorter than its header");
  data.version = getInt(h + 0);
  data.lastPattern = getInt(h + 4);
  data.bpm = getInt(h + 8);
  data.linesPerBeat = getInt(h + 12);
  const int32_t channelCount = getInt(h + 16);
  const int32_t sampleCount = getInt(h + 20);

  if (data.lastPattern < 0 || data.lastPattern > MAX_LAST_PATTERN)
    return damaged("pattern count " + std::to_string(data.lastPattern) + " is out of range");
  if (data.bpm < 1) return damaged("tempo " + std::to_string(data.bpm) + " is below 1");
  if (data.linesPerBeat < 1 || data.linesPerBeat > 16)
    return damaged("lines per beat " + std::to_string(data.linesPerBeat) + " is out of range");
  if (channelCount < 0 || channelCount > MAX_CHANNELS)
    return damaged("channel count " + std::to_string(channelCount) + " is out of range");
  if (sampleCount < 0)
    return damaged("sample count " + std::to_string(sampleCount) + " is negative");

  // Every path line takes at least its line feed.
  if (static_cast<size_t>(sampleCount) > in.remaining())
    return damaged("file is shorter than its sample list");
  if constexpr (pass == Pass::Decode)
    data.samplePaths.reserve(static_cast<size_t>(sampleCount), counts.pathText);
  size_t pathText = 0;
  for (int32_t i = 0; i < sampleCount; ++i) {
    std::string_view path;
    if (!in.takeLine(path)) return damaged("file is shorter than its sample list");
    pathText += path.size();
    if constexpr (pass == Pass::Decode) data.samplePaths.push_back(path);
  }

  const size_t patterns = static_cast<size_t>(data.lastPattern) + 1;
  if (static_cast<size_t>(channelCount) > in.remaining() / recordBytes(data.lastPattern))
    return damaged("file is shorter than its channel records");

  if constexpr (pass == Pass::Decode) data.channels.resize(static_cast<size_t>(channelCount));
  Channel checked;  // holds no patterns: the check allocates nothing
  for (int32_t n = 0; n < channelCount; ++n) {
    Channel& c = pass == Pass::Decode ? data.channels[static_cast<size_t>(n)] : checked;
    const uint8_t* f = in.take(RECORD_FIELD_BYTES);
    if (!f) return damaged("file is shorter than its channel records");
    c.id = n;
    c.sampleIndex = getInt(f + 0);
    c.savedLeft = getInt(f + 4);
    c.savedRight = getInt(f + 8);
    c.muted = getInt(f + 12);
    c.volume = getInt(f + 16);
    c.left = getInt(f + 20);
    c.right = getInt(f + 24);
    if (c.sampleIndex < 0 || c.sampleIndex >= sampleCount)
      return damaged("channel " + std::to_string(n) + " names sample " +
                     std::to_string(c.sampleIndex) + ", which is not listed");
    if (c.muted != 0 && c.muted != 1)
      return damaged("channel " + std::to_string(n) + " has mute flag " + std::to_string(c.muted));
    if (!validLevel(c.volume) || !validLevel(c.left) || !validLevel(c.right) ||
        !validLevel(c.savedLeft) || !validLevel(c.savedRight))
      return damaged("channel " + std::to_string(n) + " has a level outside 0 to 254");

    bool whole;
    if constexpr (pass == Pass::Decode) {
      c.patterns.reserve(patterns);
      populate(c.patterns.data(), patterns * sizeof(Pattern));
      whole = in.takePatterns(c.patterns, patterns);
    } else {
      whole = in.skip(patterns * PATTERN_BYTES);
    }
    if (!whole) return damaged("file is shorter than its channel records");
  }
  counts = {channelCount, sampleCount, pathText};
  return {};
}

// One pass over a source into a fresh object; `out` gets it only when the
// pass got through the whole file.
template <Pass pass, class Source>
ReadResult parseWhole(Source& in, SongFileData& out, Counts& counts) {
  SongFileData data;
  ReadResult result;
  try {
    result = parseInto<pass>(in, data, counts);
  } catch (const std::bad_alloc&) {
    result = {ReadStatus::OutOfMemory, "not enough memory for the song"};
  }
  // A read error shows as a short file; it is reported as what it is.
  if (in.failed()) result = {ReadStatus::CannotOpen, std::strerror(in.error())};
  result.version = data.version;
  if (result.status == ReadStatus::Ok) out = std::move(data);
  return result;
}

// Runs one pass over the reader's file or bytes.
template <Pass pass>
ReadResult runPass(int fd, const uint8_t* bytes, size_t size, SongFileData& out, Counts& counts) {
  if (fd < 0) {
    MemorySource in(bytes, size);
    return parseWhole<pass>(in, out, counts);
  }
  try {
    FileSource in(fd, size, CHUNK);
    return parseWhole<pass>(in, out, counts);
  } catch (const std::bad_alloc&) {
    return {ReadStatus::OutOfMemory, "not enough memory for the file"};
  }
}

}  // namespace

SongFileReader::~SongFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

ReadResult SongFileReader::open(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer, and the
  // program would stop answering; only a regular file is read.
  const int fd = openRegularFile(path);
  if (fd == NOT_A_REGULAR_FILE) return opened_ = {ReadStatus::CannotOpen, "not a regular file"};
  if (fd < 0) return opened_ = {ReadStatus::CannotOpen, std::strerror(errno)};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return opened_ = {ReadStatus::CannotOpen, std::strerror(error)};
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  bytes_ = nullptr;
  size_ = static_cast<size_t>(st.st_size);
  Counts counts;
  opened_ = runPass<Pass::Check>(fd_, nullptr, size_, header_, counts);
  channelCount_ = counts.channels;
  sampleCount_ = counts.samples;
  pathText_ = counts.pathText;
  return opened_;
}

ReadResult SongFileReader::open(const uint8_t* bytes, size_t size) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bytes_ = bytes;
  size_ = size;
  Counts counts;
  opened_ = runPass<Pass::Check>(-1, bytes_, size_, header_, counts);
  channelCount_ = counts.channels;
  sampleCount_ = counts.samples;
  pathText_ = counts.pathText;
  return opened_;
}

size_t SongFileReader::songBytes() const {
  if (opened_.status != ReadStatus::Ok) return 0;
  const size_t channels = static_cast<size_t>(channelCount_);
  const size_t patterns = static_cast<size_t>(header_.lastPattern) + 1;
  return channels * (sizeof(Channel) + patterns * sizeof(Pattern)) + pathText_ +
         static_cast<size_t>(sampleCount_) * sizeof(size_t);
}

ReadResult SongFileReader::read(SongFileData& out) {
  if (opened_.status != ReadStatus::Ok) return opened_;
  Counts counts{channelCount_, sampleCount_, pathText_};
  return runPass<Pass::Decode>(fd_, bytes_, size_, out, counts);
}

ReadResult parseSongFile(const uint8_t* bytes, size_t size, SongFileData& out) {
  SongFileReader reader;
  const ReadResult opened = reader.open(bytes, size);
  return opened.status == ReadStatus::Ok ? reader.read(out) : opened;
}

ReadResult readSongFile(const std::string& path, SongFileData& out) {
  SongFileReader reader;
  const ReadResult opened = reader.open(path);
  return opened.status == ReadStatus::Ok ? reader.read(out) : opened;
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
    if (song.sampleBank.path(i).find('\n') != std::string::npos)
      return {false, "sample path holds a line feed: " + song.sampleBank.path(i)};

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

std::string exportName(const std::string& songPath, const std::string& extension) {
  const size_t slash = songPath.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = songPath.rfind('.');
  if (dot != std::string::npos && dot > start) return songPath.substr(0, dot + 1) + extension;
  return songPath + "." + extension;
}

}  // namespace quorvel
