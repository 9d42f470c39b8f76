#include "song/recovery.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

#include "song/atomic_file.h"
#include "song/regular_file.h"

namespace quorvel {
namespace {

// The names go last, then their length and a mark, so that a reader finds
// them from the end without decoding the song first. The names are the
// title's name, songName and lastLoadedName, each as its length and its
// bytes, then whether a song had been loaded, 0 or 1. Lengths and the flag
// are 4 bytes, little-endian.
constexpr char MARK[8] = {'Q', 'R', 'V', 'L', 'N', 'A', 'M', '2'};
// KEPT: earlier versions ended the names with this mark and, instead of the
// flag, the label the filename keyboard showed ("Last loaded file: " and
// the name once a song had been loaded, empty before): a file such a run
// left behind is still restored, the label telling whether a song had been
// loaded.
constexpr char LABEL_MARK[8] = {'Q', 'R', 'V', 'L', 'N', 'A', 'M', 'E'};
constexpr size_t FOOTER = 4 + sizeof(MARK);
// Longer names are cut to this many bytes when written; the reader bounds a name only by its
// block.
constexpr size_t NAME_LIMIT = 64 * 1024;

// Lowest byte first, whatever the host: 300 is stored as 2C 01 00 00.
void putLength(std::vector<uint8_t>& out, size_t n) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((n >> (8 * i)) & 0xFF));
}

uint32_t getLength(const uint8_t* p) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(p[i]) << (8 * i);
  return n;
}

bool endsWith(const std::vector<uint8_t>& bytes, const char (&mark)[8]) {
  return std::equal(std::begin(mark), std::end(mark), bytes.end() - sizeof(mark));
}

// The names from the block of `size` bytes at `p`: nullptr, or why they
// cannot be read.
const char* decodeNames(const uint8_t* p, size_t size, bool withLabel, SongNames& names) {
  size_t at = 0;
  const auto takeLength = [&](size_t& length) {
    if (size - at < 4) return false;
    length = getLength(p + at);
    at += 4;
    return true;
  };
  const auto takeName = [&](std::string& name) {
    size_t length = 0;
    if (!takeLength(length) || length > size - at) return false;
    name.assign(reinterpret_cast<const char*>(p + at), length);
    at += length;
    return true;
  };
  for (std::string* name : {&names.title, &names.songName, &names.lastLoadedName})
    if (!takeName(*name)) return "names cut short";
  if (withLabel) {
    std::string label;
    if (!takeName(label)) return "names cut short";
    names.loadedOnce = !label.empty();
    return nullptr;
  }
  size_t loaded = 0;
  if (!takeLength(loaded)) return "names cut short";
  if (loaded > 1) return "names end in a flag other than 0 or 1";
  names.loadedOnce = loaded == 1;
  return nullptr;
}

}  // namespace

SongNames SongNames::of(const Song& song, const std::string& title) {
  return {title, song.songName, song.lastLoadedName, song.loadedOnce};
}

void SongNames::applyTo(Song& song) const {
  song.songName = songName;
  song.lastLoadedName = lastLoadedName;
  song.loadedOnce = loadedOnce;
}

WriteResult writeRecoveryFile(const std::string& path, const Song& song, const SongNames& names) {
  std::vector<uint8_t> bytes;
  try {
    bytes = encodeSong(song);
    const size_t start = bytes.size();
    for (const std::string* name : {&names.title, &names.songName, &names.lastLoadedName}) {
      const size_t size = std::min(name->size(), NAME_LIMIT);
      putLength(bytes, size);
      bytes.insert(bytes.end(), name->begin(), name->begin() + static_cast<std::ptrdiff_t>(size));
    }
    putLength(bytes, names.loadedOnce ? 1 : 0);
    putLength(bytes, bytes.size() - start);
    bytes.insert(bytes.end(), std::begin(MARK), std::end(MARK));
  } catch (const std::bad_alloc&) {
    return {false, "Out of memory"};
  }
  const AtomicWriteResult written = writeFileAtomically(path, bytes.data(), bytes.size());
  return {written.ok, written.reason};
}

ReadResult readRecoveryFile(const std::string& path, SongFileData& out, SongNames& names) {
  // Whatever lies at that name is read only if it is a regular file: a pipe
  // put there would hold start-up for ever.
  const int fd = openRegularFile(path);
  if (fd < 0) return {ReadStatus::CannotOpen, "cannot open " + path};
  std::vector<uint8_t> bytes;
  try {
    uint8_t chunk[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ::close(fd);
        return {ReadStatus::CannotOpen, "cannot read " + path};
      }
      if (got == 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return {ReadStatus::OutOfMemory, "out of memory"};
  }
  ::close(fd);
  const auto damaged = [](const std::string& why) { return ReadResult{ReadStatus::Damaged, why}; };
  if (bytes.size() < FOOTER) return damaged("no names at its end");
  const bool withLabel = endsWith(bytes, LABEL_MARK);
  if (!withLabel && !endsWith(bytes, MARK)) return damaged("no names at its end");
  const size_t block = getLength(bytes.data() + bytes.size() - FOOTER);
  if (block > bytes.size() - FOOTER) return damaged("names longer than the file");
  const size_t songEnd = bytes.size() - FOOTER - block;
  SongNames read;
  if (const char* why = decodeNames(bytes.data() + songEnd, block, withLabel, read))
    return damaged(why);
  SongFileData song;
  ReadResult result = parseSongFile(bytes.data(), songEnd, song);
  if (result.status != ReadStatus::Ok) return result;
  out = std::move(song);
  names = std::move(read);
  return result;
}

}  // namespace quorvel
