/*
 * Checks the file that keeps a song together with the names it was shown with, by writing one,
 * reading it back and damaging it. The file is an ordinary encoded song followed by a block of
 * names, a four-byte length of that block and an eight-byte mark. The damage cases find their
 * places by counting back from the end, so a change to this layout means changing them as well. A
 * read that is refused must leave the caller's song data and names untouched.
 */
#include "song/recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "testing/files.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

std::string recoveryIn(const ScratchDir& folder) { return folder / RECOVERY_FILE_NAME; }

Song twoChannels() {
  Song song;
  song.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  song.addChannel(0);
  song.addChannel(0);
  // One step in the second channel, so that a reader which mixed up channels or lost steps would
  // show.
  song.channels[1].patterns[0][3] = {Note, 0};
  song.bpm = 97;
  song.songName = "groove1";
  song.lastLoadedName = "groove1";
  song.lastLoadedLabel = "Last loaded file: groove1";
  return song;
}

TEST(RecoveryFile, GivesBackTheSongAndTheNamesItWasShownWith) {
  ScratchDir folder;
  const Song song = twoChannels();
  const SongNames names = SongNames::of(song, "groove1");
  ASSERT_TRUE(writeRecoveryFile(recoveryIn(folder), song, names).ok);
  SongFileData data;
  SongNames read;
  ASSERT_EQ(readRecoveryFile(recoveryIn(folder), data, read).status, ReadStatus::Ok);
  EXPECT_EQ(read, names);
  EXPECT_EQ(data.bpm, 97);
  ASSERT_EQ(data.channels.size(), 2u);
  EXPECT_EQ(data.channels[1].patterns[0][3], (Step{Note, 0}));
  // Any song reader takes it for the song it holds.
  SongFileData plain;
  ASSERT_EQ(readSongFile(recoveryIn(folder), plain).status, ReadStatus::Ok);
  const std::vector<uint8_t> songBytes = encodeSong(song);
  const std::vector<uint8_t> file = testing::readBytes(recoveryIn(folder));
  // Asserted before the comparison below, because std::equal with three iterators would run past
  // the end of a shorter file.
  ASSERT_GT(file.size(), songBytes.size());
  EXPECT_TRUE(std::equal(songBytes.begin(), songBytes.end(), file.begin()));
}

struct DamageCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> damage;
  ReadStatus expected;
};

TEST(RecoveryFile, RefusesWhatItCannotReadWhole) {
  // The last twelve bytes are the block's length, lowest byte first, and the mark. Writing 0x7F at
  // size - 9 sets the length's top byte and claims some two thousand million bytes of names. The
  // plain song is refused because it has no mark, although its song is whole.
  const std::vector<DamageCase> cases = {
      {"a plain song file", [](std::vector<uint8_t>& b) { b = encodeSong(twoChannels()); },
       ReadStatus::Damaged},
      {"cut inside the mark", [](std::vector<uint8_t>& b) { b.pop_back(); }, ReadStatus::Damaged},
      {"names longer than the file", [](std::vector<uint8_t>& b) { b[b.size() - 9] = 0x7F; },
       ReadStatus::Damaged},
      {"a name running past the block",
       [](std::vector<uint8_t>& b) {
         // The two low bytes of the length are enough for a block as short as this one. Counting
         // back by 12 and then by `block` gives the block's first byte.
         const size_t block = b[b.size() - 12] | (b[b.size() - 11] << 8);
         b[b.size() - 12 - block] = 0xFF;  // the first name's length
       },
       ReadStatus::Damaged},
      {"the song cut short",
       [](std::vector<uint8_t>& b) {
         const size_t block = b[b.size() - 12] | (b[b.size() - 11] << 8);
         // Takes away the song's last 40 bytes, five steps of eight bytes, and leaves names,
         // length and mark whole, so only the check of the song itself can refuse the file.
         b.erase(b.end() - 12 - static_cast<std::ptrdiff_t>(block) - 40,
                 b.end() - 12 - static_cast<std::ptrdiff_t>(block));
       },
       ReadStatus::Damaged},
      {"an empty file", [](std::vector<uint8_t>& b) { b.clear(); }, ReadStatus::Damaged},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir folder;
    const Song song = twoChannels();
    ASSERT_TRUE(writeRecoveryFile(recoveryIn(folder), song, SongNames::of(song, "x")).ok);
    std::vector<uint8_t> bytes = testing::readBytes(recoveryIn(folder));
    c.damage(bytes);
    testing::writeBytes(recoveryIn(folder), bytes);
    SongFileData data;
    // Marks the caller's objects before the read, so that a partial result left behind by a
    // refused file would be seen.
    data.bpm = 55;
    SongNames names{"keep", "", "", ""};
    EXPECT_EQ(readRecoveryFile(recoveryIn(folder), data, names).status, c.expected);
    EXPECT_EQ(data.bpm, 55);  // nothing taken from a file refused
    EXPECT_EQ(names.title, "keep");
  }
}

TEST(RecoveryFile, NoneThereOrNotAFileIsNothingToRestore) {
  ScratchDir folder;
  SongFileData data;
  SongNames names;
  EXPECT_EQ(readRecoveryFile(recoveryIn(folder), data, names).status, ReadStatus::CannotOpen);
  ASSERT_EQ(mkfifo(recoveryIn(folder).c_str(), 0600), 0);  // would block a plain open for ever
  EXPECT_EQ(readRecoveryFile(recoveryIn(folder), data, names).status, ReadStatus::CannotOpen);
}

}  // namespace
}  // namespace quorvel
