#include "song/song_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "song/atomic_file.h"
#include "song/byte_reader.h"
#include "song/regular_file.h"
#include "song/song_layout.h"

namespace quorvel {

namespace {

// Byte by byte, so the file reads the same on any host; compilers merge these
// into single loads and stores where the host is little-endian anyway (the
// bytes are spelled out in one expression: a loop is not always merged).
template <size_t... I>
inline void putBytes(uint8_t* p, uint32_t v, std::index_sequence<I...>) {
  ((p[I] = static_cast<uint8_t>(v >> (8 * I))), ...);
}

template <size_t... I>
inline uint32_t getBytes(const uint8_t* p, std::index_sequence<I...>) {
  return ((static_cast<uint32_t>(p[I]) << (8 * I)) | ...);
}

template <size_t width>
inline void putLittleEndian(uint8_t* p, int32_t value) {
  putBytes(p, static_cast<uint32_t>(value), std::make_index_sequence<width>());
}

// A field narrower than four bytes is signed as well.
template <size_t width>
inline int32_t getLittleEndian(const uint8_t* p) {
  constexpr unsigned unused = static_cast<unsigned>(32 - 8 * width);
  const uint32_t v = getBytes(p, std::make_index_sequence<width>());
  return static_cast<int32_t>(v << unused) >> unused;
}

// Every field of a table, each at its place: the table is known when
// compiling, so a step's fields cost what two plain loads or stores cost.
template <const auto& FIELDS, class Holder, size_t... I>
inline void encodeEach(const Holder& from, uint8_t* at, std::index_sequence<I...>) {
  (putLittleEndian<FIELDS[I].width>(at + FIELDS[I].offset, from.*(FIELDS[I].member)), ...);
}

template <const auto& FIELDS, class Holder, size_t... I>
inline void decodeEach(const uint8_t* at, Holder& into, std::index_sequence<I...>) {
  ((into.*(FIELDS[I].member) = getLittleEndian<FIELDS[I].width>(at + FIELDS[I].offset)), ...);
}

template <const auto& FIELDS, class Holder>
inline void encodeFields(const Holder& from, uint8_t* at) {
  encodeEach<FIELDS>(from, at, std::make_index_sequence<std::size(FIELDS)>());
}

template <const auto& FIELDS, class Holder>
inline void decodeFields(const uint8_t* at, Holder& into) {
  decodeEach<FIELDS>(at, into, std::make_index_sequence<std::size(FIELDS)>());
}

// The first field, in the table's order, whose value lies outside its range;
// nullptr when every value fits.
template <class Holder, size_t N>
const FileField<Holder>* firstRefused(const FileField<Holder> (&fields)[N], const Holder& of,
                                      int32_t sampleCount) {
  for (const FileField<Holder>& f : fields) {
    const int32_t v = of.*f.member;
    const int32_t most = f.most == BELOW_SAMPLE_COUNT ? sampleCount - 1 : f.most;
    if (v < f.least || v > most) return &f;
  }
  return nullptr;
}

// The field's refusal with its value and channel filled in.
template <class Holder>
std::string refusal(const FileField<Holder>& f, int32_t value, int32_t channel = 0) {
  std::string text;
  for (const char* c = f.refusal; *c; ++c) {
    if (c[0] == '%' && (c[1] == 'v' || c[1] == 'c')) {
      text += std::to_string(*++c == 'v' ? value : channel);
    } else {
      text += *c;
    }
  }
  return text;
}

size_t recordBytes(int32_t lastPattern) {
  return RECORD_FIELD_BYTES + PATTERN_BYTES * (static_cast<size_t>(lastPattern) + 1);
}

// Header and path lines.
std::vector<uint8_t> encodeHead(const Song& song) {
  size_t size = HEAD_BYTES;
  for (int32_t i = 0; i < song.sampleBank.size(); ++i) size += song.sampleBank.path(i).size() + 1;
  std::vector<uint8_t> out(size);
  FileHead head;
  head.lastPattern = song.lastPattern;
  head.bpm = song.bpm;
  head.linesPerBeat = song.linesPerBeat;
  head.channelCount = song.channelCount();
  head.sampleCount = song.sampleBank.size();
  encodeFields<HEAD_FIELDS>(head, out.data());
  uint8_t* p = out.data() + HEAD_BYTES;
  for (int32_t i = 0; i < song.sampleBank.size(); ++i) {
    const std::string& path = song.sampleBank.path(i);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a line of bytes, not a C string
    std::memcpy(p, path.data(), path.size());
    p += path.size();
    *p++ = '\n';
  }
  return out;
}

// One channel record of recordBytes(lastPattern) bytes.
void encodeRecord(const Channel& c, int32_t lastPattern, uint8_t* p) {
  encodeFields<RECORD_FIELDS>(static_cast<const ChannelHead&>(c), p);
  p += RECORD_FIELD_BYTES;
  const size_t patterns = static_cast<size_t>(lastPattern) + 1;
  const size_t held = std::min(patterns, c.patterns.size());
  for (size_t i = 0; i < held; ++i) {
    for (const Step& step : c.patterns[i].steps) {
      encodeFields<STEP_FIELDS>(step, p);
      p += STEP_BYTES;
    }
  }
  // A channel never holds fewer patterns than the song has; should one do so,
  // the file still gets a complete record, with empty steps.
  std::memset(p, 0, (patterns - held) * PATTERN_BYTES);
}

ReadResult damaged(std::string reason) { return {ReadStatus::Damaged, std::move(reason)}; }

const char* const SHORT_HEAD = "file is shorter than its header";
const char* const SHORT_PATHS = "file is shorter than its sample list";
const char* const SHORT_RECORDS = "file is shorter than its channel records";

// The step cells of a record are read straight into the patterns' memory,
// each step's 8 bytes over one Step, and decoded there: the file's bytes are
// copied once, by the read itself. Where the host is little-endian the decode
// changes nothing and compiles to next to nothing.
static_assert(sizeof(Step) == STEP_BYTES && sizeof(Pattern) == PATTERN_BYTES,
              "a step's cell fits over its Step exactly");

void decodeInPlace(Pattern* patterns, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    for (Step& step : patterns[i].steps) {
      Step decoded;
      decodeFields<STEP_FIELDS>(reinterpret_cast<const uint8_t*>(&step), decoded);
      step = decoded;
    }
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

// Reading a large song in pieces of this size costs nothing more than
// reading it whole, and it stays below the size at which the C library maps
// memory afresh for every buffer.
constexpr size_t CHUNK = size_t{64} << 10;

// Check: every count, value and length, with nothing kept but the header's
// values. Decode: the same checks, with everything kept; a load in one pass,
// or the second pass after a check (the file may have changed since).
enum class Pass { Check, Decode };

// Stands for a path text not counted by a check beforehand.
constexpr size_t UNCOUNTED = SIZE_MAX;

// What the check learns, and the decoding uses to size its lists.
struct Counts {
  int32_t channels = 0;
  int32_t samples = 0;
  size_t pathText = UNCOUNTED;
};

// The head's values go into `data` before they are checked: the version is
// reported also when the file is refused.
ReadResult readHead(ByteReader& in, FileHead& head, SongFileData& data) {
  const uint8_t* h = in.take(HEAD_BYTES);
  if (!h) return damaged(SHORT_HEAD);
  decodeFields<HEAD_FIELDS>(h, head);
  data.version = head.version;
  data.lastPattern = head.lastPattern;
  data.bpm = head.bpm;
  data.linesPerBeat = head.linesPerBeat;
  if (const FileField<FileHead>* bad = firstRefused(HEAD_FIELDS, head, 0))
    return damaged(refusal(*bad, head.*bad->member));
  return {};
}

// The room a load in one pass reserves for the path text: what the bytes
// after the head leave for it when the file holds exactly what its head says,
// and no more than a path's longest on Linux per line, so that bytes after
// the last record do not make a small song reserve as much. Whatever is not
// used is given back once the lines are read.
constexpr size_t LONGEST_PATH = 4096;

size_t pathTextBound(const FileHead& head, size_t remaining) {
  const size_t lineFeeds = static_cast<size_t>(head.sampleCount);
  if (lineFeeds > remaining) return 0;
  const size_t record = recordBytes(head.lastPattern);
  const size_t channels = static_cast<size_t>(head.channelCount);
  if (channels > (remaining - lineFeeds) / record) return 0;
  const size_t left = remaining - lineFeeds - channels * record;
  return lineFeeds > left / LONGEST_PATH ? left : lineFeeds * LONGEST_PATH;
}

// `pathText`: on the way in, the bytes the decoding reserves for the path
// text; on the way out, the bytes the lines held.
template <Pass pass>
ReadResult readPaths(ByteReader& in, int32_t sampleCount, SongFileData& data, size_t& pathText) {
  // Every path line takes at least its line feed.
  if (static_cast<size_t>(sampleCount) > in.remaining()) return damaged(SHORT_PATHS);
  if constexpr (pass == Pass::Decode)
    data.samplePaths.reserve(static_cast<size_t>(sampleCount), pathText);
  size_t text = 0;
  for (int32_t i = 0; i < sampleCount; ++i) {
    std::string_view path;
    if (!in.takeLine(path)) return damaged(SHORT_PATHS);
    text += path.size();
    if constexpr (pass == Pass::Decode) data.samplePaths.push_back(path);
  }
  if constexpr (pass == Pass::Decode)
    if (text < pathText / 2) data.samplePaths.shrinkToFit();
  pathText = text;
  return {};
}

// A record's fields, from the 28 bytes at `f`, into `c`.
ReadResult takeRecordFields(const uint8_t* f, int32_t n, int32_t sampleCount, Channel& c) {
  c.id = n;
  ChannelHead& head = c;
  decodeFields<RECORD_FIELDS>(f, head);
  if (const FileField<ChannelHead>* bad = firstRefused(RECORD_FIELDS, head, sampleCount))
    return damaged(refusal(*bad, head.*bad->member, n));
  return {};
}

// The check reads each record's fields and passes over its steps.
ReadResult checkRecords(ByteReader& in, const FileHead& head) {
  const size_t steps = (static_cast<size_t>(head.lastPattern) + 1) * PATTERN_BYTES;
  Channel checked;  // holds no patterns: the check allocates nothing
  for (int32_t n = 0; n < head.channelCount; ++n) {
    const uint8_t* f = in.take(RECORD_FIELD_BYTES);
    if (!f) return damaged(SHORT_RECORDS);
    ReadResult fields = takeRecordFields(f, n, head.sampleCount, checked);
    if (fields.status != ReadStatus::Ok) return fields;
    if (!in.skip(steps)) return damaged(SHORT_RECORDS);
  }
  return {};
}

// Records are decoded a few at a time, about this many bytes of them: one
// read fills their fields and steps, and they are still in the cache when
// they are checked and decoded.
constexpr size_t RECORD_BATCH_BYTES = size_t{256} << 10;

// Each record's steps are read straight into its channel's patterns. A batch's
// patterns are made before its fields are checked: a damaged file costs at
// most one batch more than the records before the damage.
ReadResult decodeRecords(ByteReader& in, const FileHead& head, SongFileData& data) {
  const size_t count = static_cast<size_t>(head.channelCount);
  if (count == 0) return {};
  const size_t patterns = static_cast<size_t>(head.lastPattern) + 1;
  const size_t record = recordBytes(head.lastPattern);
  const size_t perBatch = std::clamp<size_t>(RECORD_BATCH_BYTES / record, 1, count);
  data.channels.resize(count);
  std::vector<uint8_t> fields(perBatch * RECORD_FIELD_BYTES);
  std::vector<iovec> pieces(2 * perBatch);
  for (size_t first = 0; first < count; first += perBatch) {
    const size_t n = std::min(perBatch, count - first);
    for (size_t k = 0; k < n; ++k) {
      std::vector<Pattern>& p = data.channels[first + k].patterns;
      p.reserve(patterns);
      populate(p.data(), patterns * sizeof(Pattern));
      p.resize(patterns);
      pieces[2 * k] = {fields.data() + k * RECORD_FIELD_BYTES, RECORD_FIELD_BYTES};
      pieces[2 * k + 1] = {p.data(), patterns * PATTERN_BYTES};
    }
    const size_t filled = in.takeInto(pieces.data(), 2 * n);
    for (size_t k = 0; k < n; ++k) {
      Channel& c = data.channels[first + k];
      if (filled < k * record + RECORD_FIELD_BYTES) return damaged(SHORT_RECORDS);
      ReadResult r = takeRecordFields(fields.data() + k * RECORD_FIELD_BYTES,
                                      static_cast<int32_t>(first + k), head.sampleCount, c);
      if (r.status != ReadStatus::Ok) return r;
      if (filled < (k + 1) * record) return damaged(SHORT_RECORDS);
      decodeInPlace(c.patterns.data(), patterns);
    }
  }
  return {};
}

template <Pass pass>
ReadResult readRecords(ByteReader& in, const FileHead& head, SongFileData& data) {
  if (static_cast<size_t>(head.channelCount) > in.remaining() / recordBytes(head.lastPattern))
    return damaged(SHORT_RECORDS);
  if constexpr (pass == Pass::Decode) return decodeRecords(in, head, data);
  return checkRecords(in, head);
}

template <Pass pass>
ReadResult parseInto(ByteReader& in, SongFileData& data, Counts& counts) {
  FileHead head;
  ReadResult result = readHead(in, head, data);
  size_t pathText = counts.pathText;
  if (result.status == ReadStatus::Ok) {
    if (pathText == UNCOUNTED) pathText = pathTextBound(head, in.remaining());
    result = readPaths<pass>(in, head.sampleCount, data, pathText);
  }
  if (result.status == ReadStatus::Ok) result = readRecords<pass>(in, head, data);
  if (result.status == ReadStatus::Ok) counts = {head.channelCount, head.sampleCount, pathText};
  return result;
}

// One pass over a reader into a fresh object; `out` gets it only when the
// pass got through the whole file.
template <Pass pass>
ReadResult parseWhole(ByteReader& in, SongFileData& out, Counts& counts) {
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
    ByteReader in(bytes, size);
    return parseWhole<pass>(in, out, counts);
  }
  try {
    ByteReader in(fd, size, CHUNK);
    return parseWhole<pass>(in, out, counts);
  } catch (const std::bad_alloc&) {
    return {ReadStatus::OutOfMemory, "not enough memory for the file"};
  }
}

// Opens a song file for reading and tells its size.
ReadResult openSongFile(const std::string& path, int& fd, size_t& size) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer, and the
  // program would stop answering; only a regular file is read.
  fd = openRegularFile(path);
  if (fd == NOT_A_REGULAR_FILE) return {ReadStatus::CannotOpen, "not a regular file"};
  if (fd < 0) return {ReadStatus::CannotOpen, std::strerror(errno)};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    fd = -1;
    return {ReadStatus::CannotOpen, std::strerror(error)};
  }
  size = static_cast<size_t>(st.st_size);
  return {};
}

}  // namespace

SongFileReader::~SongFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

ReadResult SongFileReader::open(const std::string& path) {
  int fd = -1;
  size_t size = 0;
  ReadResult opened = openSongFile(path, fd, size);
  if (opened.status != ReadStatus::Ok) return opened_ = opened;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  bytes_ = nullptr;
  size_ = size;
  return check();
}

ReadResult SongFileReader::open(const uint8_t* bytes, size_t size) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bytes_ = bytes;
  size_ = size;
  return check();
}

ReadResult SongFileReader::check() {
  Counts counts;
  opened_ = runPass<Pass::Check>(fd_, bytes_, size_, header_, counts);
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
  Counts counts;
  return runPass<Pass::Decode>(-1, bytes, size, out, counts);
}

ReadResult readSongFile(const std::string& path, SongFileData& out) {
  int fd = -1;
  size_t size = 0;
  ReadResult opened = openSongFile(path, fd, size);
  if (opened.status != ReadStatus::Ok) return opened;
  Counts counts;
  ReadResult result = runPass<Pass::Decode>(fd, nullptr, size, out, counts);
  ::close(fd);
  return result;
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
