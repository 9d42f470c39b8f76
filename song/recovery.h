// The working song kept on disk while it has unsaved changes, so that a
// crash or a killed process loses at most the edits since the last write.
// The file is a song file that any reader of songs takes (they ignore bytes
// after the last channel), followed by the names the song had, so that a
// restored song is shown under the names it had. No SDL here.
#pragma once

#include <string>

#include "song/song.h"
#include "song/song_file.h"

namespace quorvel {

// In the run folder, beside saves/ rather than in it, so that the song list
// never shows it; hidden, since players do not open it themselves.
constexpr const char RECOVERY_FILE_NAME[] = ".quorvel-unsaved.plix";

// The names a song is shown with, none of which a song file holds.
struct SongNames {
  std::string title;  // the name the window title shows ("" for none)
  std::string songName;
  std::string lastLoadedName;
  bool loadedOnce = false;
  bool operator==(const SongNames&) const = default;

  static SongNames of(const Song& song, const std::string& title);
  void applyTo(Song& song) const;
};

// Written whole or not at all, as saves are.
WriteResult writeRecoveryFile(const std::string& path, const Song& song, const SongNames& names);

// CannotOpen when there is no such file; Damaged when its song or its names
// cannot be read (a cut write of an older program, a foreign file).
ReadResult readRecoveryFile(const std::string& path, SongFileData& out, SongNames& names);

}  // namespace quorvel
