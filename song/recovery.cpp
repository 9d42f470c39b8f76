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

// The names go last, then their length and this mark, so that a reader finds
// them from the end without decoding the song first.
constexpr char MARK[8] = {'Q', 'R', 'V', 'L', 'N', 'A', 'M', 'E'};
constexpr size_t FOOTER = 4 + sizeof(MARK);
constexpr size_t NAME_LIMIT = 64 * 1024;

void putLength(std::vector<uint8_t>& out, size_t n) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((n >> (8 * i)) & 0xFF));
}

uint32_t getLength(const uint8_t* p) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(p[i]) << (8 * i);
  return n;
}

}  // namespace

SongNames SongNames::of(const Song& song, const std::string& title) {
  return {title, song.songName, song.lastLoadedName, song.lastLoadedLabel};
}

void SongNames::applyTo(Song& song) const {
  song.songName = songName;
  song.lastLoadedName = lastLoadedName;
  song.lastLoadedLabel = lastLoadedLabel;
}

WriteResult writeRecoveryFile(const std::string& path, const Song& song, const SongNames& names) {
  std::vector<uint8_t> bytes;
  try {
    bytes = encodeSong(song);
    const size_t start = bytes.size();
    for (const std::string* name :
         {&names.title, &names.songName, &names.lastLoadedName, &names.lastLoadedLabel}) {
      const size_t size = std::min(name->size(), NAME_LIMIT);
      putLength(bytes, size);
      bytes.insert(bytes.end(), name->begin(), name->begin() + static_cast<std::ptrdiff_t>(size));
    }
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
  if (bytes.size() < FOOTER ||
      !std::equal(std::begin(MARK), std::end(MARK), bytes.end() - sizeof(MARK)))
    return damaged("no names at its end");
  const size_t block = getLength(bytes.data() + bytes.size() - FOOTER);
  if (block > bytes.size() - FOOTER) return damaged("names longer than the file");
  const size_t songEnd = bytes.size() - FOOTER - block;
  SongNames read;
  size_t at = songEnd;
  for (std::string* name :
       {&read.title, &read.songName, &read.lastLoadedName, &read.lastLoadedLabel}) {
    if (songEnd + block - at < 4) return damaged("names cut short");
    const size_t size = getLength(bytes.data() + at);
    at += 4;
    if (size > songEnd + block - at) return damaged("names cut short");
    name->assign(reinterpret_cast<const char*>(bytes.data() + at), size);
    at += size;
  }
  SongFileData song;
  ReadResult result = parseSongFile(bytes.data(), songEnd, song);
  if (result.status != ReadStatus::Ok) return result;
  out = std::move(song);
  names = std::move(read);
  return result;
}

}  // namespace quorvel
