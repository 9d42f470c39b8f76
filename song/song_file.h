// .plix song files: a 24-byte header, the sample paths as lines, one record per
// channel. Integers are 32-bit little-endian, read and written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "song/song.h"

namespace quorvel {

// The path lines of a file in one block of text with the end of each line:
// a file of a million short lines costs a few times its own size, not a
// string object per line.
class SamplePathList {
 public:
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  void reserve(size_t lines, size_t textBytes) {
    ends_.reserve(lines);
    text_.reserve(textBytes);
  }
  // Gives back room reserved and not used.
  void shrinkToFit() {
    text_.shrink_to_fit();
    ends_.shrink_to_fit();
  }
  void push_back(std::string_view path) {
    text_.append(path);
    ends_.push_back(text_.size());
  }
  bool operator==(const SamplePathList&) const = default;
  bool operator==(const std::vector<std::string>& other) const {
    if (other.size() != size()) return false;
    for (size_t i = 0; i < size(); ++i)
      if ((*this)[i] != other[i]) return false;
    return true;
  }

 private:
  std::string text_;
  std::vector<size_t> ends_;
};

// What a file holds, parsed whole before anything of the current song changes.
struct SongFileData {
  int32_t version = SONG_FILE_VERSION;
  int32_t lastPattern = 0;
  int32_t bpm = 120;
  int32_t linesPerBeat = 4;
  SamplePathList samplePaths;
  std::vector<Channel> channels;  // ids set to their positions
  bool operator==(const SongFileData&) const = default;
};

enum class ReadStatus { Ok, CannotOpen, Damaged, OutOfMemory };

struct ReadResult {
  ReadStatus status = ReadStatus::Ok;
  std::string reason;  // why a damaged file was refused
  // The header's version, also when the rest of the file was refused;
  // SONG_FILE_VERSION when not even the header could be read.
  int32_t version = SONG_FILE_VERSION;
};

// A file is refused as Damaged when it is shorter than its header, path lines
// or channel records say, or holds a value the song cannot take (lastPattern
// outside 0..42999, bpm below 1, linesPerBeat outside 1..16, more than 512 or
// fewer than 0 channels, a negative sample count, a sample index not listed,
// a mute flag other than 0 or 1, a level outside 0..254). Step kinds and
// params are kept as read.
// KEPT: bytes after the last record are ignored, as they always were: the
// file has no length of its own to hold them against.
//
// readSongFile() and parseSongFile() read a file once, checking as they
// decode into a fresh object that the caller gets only when the whole file
// was accepted: a refusal leaves the caller's song as it was.
//
// SongFileReader reads it in two passes, for a caller that frees the song it
// replaces first. open() checks all of it, reading only the header, the path
// lines and the fields of each record, and allocates nothing that grows with
// the song; read() then decodes it as readSongFile() does. Whoever frees the
// old song between the two never holds two songs at once, and a damaged file
// is still refused before anything is freed; the file is read twice for it.
class SongFileReader {
 public:
  SongFileReader() = default;
  ~SongFileReader();
  SongFileReader(const SongFileReader&) = delete;
  SongFileReader& operator=(const SongFileReader&) = delete;

  ReadResult open(const std::string& path);
  // Bytes already in memory, which must outlive the reader.
  ReadResult open(const uint8_t* bytes, size_t size);

  // After a successful open: the header's values (the lists stay empty).
  const SongFileData& header() const { return header_; }
  // Heap bytes the song takes once read: channel table, patterns, path lines.
  size_t songBytes() const;

  // Decodes the file open() accepted. `out` is changed only when the whole
  // file was read. Fails only if the file changed or could not be read since
  // open(), or memory ran out.
  ReadResult read(SongFileData& out);

 private:
  // The first pass, over the file or bytes just opened.
  ReadResult check();

  ReadResult opened_{ReadStatus::CannotOpen, "not opened"};
  int fd_ = -1;
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  SongFileData header_;
  int32_t channelCount_ = 0;
  int32_t sampleCount_ = 0;
  size_t pathText_ = 0;  // bytes of the path lines, line feeds left out
};

// One pass, with the refusals of open() and read(): `out` is changed only
// when the whole file was read.
ReadResult parseSongFile(const uint8_t* bytes, size_t size, SongFileData& out);
ReadResult readSongFile(const std::string& path, SongFileData& out);

// The bytes of a song (header, paths, records of patterns 0..lastPattern).
std::vector<uint8_t> encodeSong(const Song& song);

struct WriteResult {
  bool ok = true;
  std::string reason;
};

// Writes atomically: a temporary file beside the target, flushed and synced,
// then renamed over it. On failure the target is untouched and no temporary
// file is left.
// A song whose sample paths hold a line feed is refused: the path lines could
// not be told apart again.
WriteResult writeSongFile(const std::string& path, const Song& song);

// The name of a file made from a song beside it: the song's extension
// replaced by `extension` ("mid", "wav"), or `extension` added when it has
// none. A dot that opens the last component marks a hidden file, not an
// extension.
std::string exportName(const std::string& songPath, const std::string& extension);

}  // namespace quorvel
