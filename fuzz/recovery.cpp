// What start-up reads back of the unsaved song (the recovery file), on any
// bytes. Contract: a file that is there is either restored or refused as
// damaged, and a refusal leaves the song and names it was given as they
// were; a restored file's song is the one start-up then loads from the same
// file as a song file; its names, put on a song, are the names that song is
// shown with; and what it restored, written back with our writer, reads back
// the same.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "song/recovery.h"
#include "testing/files.h"
#include "testing/songs.h"

namespace quorvel {
namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

// One folder for the run, removed at exit.
const testing::ScratchDir& scratch() {
  static const testing::ScratchDir dir;
  return dir;
}

std::string fileOf(const uint8_t* data, size_t size) {
  const std::string path = scratch() / RECOVERY_FILE_NAME;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) fail("cannot write the scratch file");
  return path;
}

// Stands for whatever the caller held before the read.
SongFileData untouchedSong() {
  SongFileData d;
  d.bpm = 77;
  d.samplePaths.push_back("untouched");
  return d;
}
SongNames untouchedNames() {
  SongNames n;
  n.title = "untouched";
  return n;
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  const std::string path = fileOf(data, size);
  SongFileData song = untouchedSong();
  SongNames names = untouchedNames();
  const ReadResult result = readRecoveryFile(path, song, names);
  if (result.status != ReadStatus::Ok) {
    if (result.status != ReadStatus::Damaged && result.status != ReadStatus::OutOfMemory)
      fail("a file that is there was not read");
    if (!(song == untouchedSong()) || !(names == untouchedNames()))
      fail("a refused file changed what it was given");
    return 0;
  }

  // Start-up loads the song itself from the same file, as a song file.
  SongFileData loaded;
  if (readSongFile(path, loaded).status != ReadStatus::Ok || !(loaded == song))
    fail("the song file reader reads a different song from the recovery file");

  // The names put on a song come back as the names it is shown with.
  Song restored = testing::songFrom(song);
  names.applyTo(restored);
  if (!(SongNames::of(restored, names.title) == names)) fail("a restored song lost its names");

  // Written back by our writer, it reads back the same. Names are cut to
  // 64 KiB on writing; an input that small holds none longer.
  const std::string again = scratch() / "again.plix";
  if (!writeRecoveryFile(again, restored, names).ok) fail("cannot write the recovery file back");
  SongFileData reread;
  SongNames renamed;
  if (readRecoveryFile(again, reread, renamed).status != ReadStatus::Ok)
    fail("the recovery file written back is refused");
  reread.version = song.version;  // ours, whatever the input said
  if (!(reread == song)) fail("the song written back reads back different");
  if (size <= 64 * 1024 && !(renamed == names)) fail("the names written back read back different");
  return 0;
}
