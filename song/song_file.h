// .plix song files: a 24-byte header, the sample paths as lines, one record per
// channel. Integers are 32-bit little-endian, read and written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

namespace quorvel {

// What a file holds, parsed whole before anything of the current song changes.
struct SongFileData {
  int32_t version = SONG_FILE_VERSION;
  int32_t lastPattern = 0;
  int32_t bpm = 120;
  int32_t linesPerBeat = 4;
  std::vector<std::string> samplePaths;
  std::vector<Channel> channels;  // ids set to their positions
};

enum class ReadStatus { Ok, CannotOpen, Damaged, OutOfMemory };

struct ReadResult {
  ReadStatus status = ReadStatus::Ok;
  std::string reason;  // why a damaged file was refused
};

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
WriteResult writeSongFile(const std::string& path, const Song& song);

}  // namespace quorvel
