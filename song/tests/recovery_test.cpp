#include "song/recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/songs.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

std::string recoveryIn(const ScratchDir& folder) { return folder / RECOVERY_FILE_NAME; }

Song twoChannels() {
  Song song;
  song.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  song.addChannel(0);
  song.addChannel(0);
  song.channels[1].patterns[0][3] = {Note, 0};
  song.bpm = 97;
  return song;
}

std::string fixture(const std::string& name) {
  const char* source = std::getenv("QUORVEL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/song/tests/fixtures/" + name;
}

// `song` with the names a song holds set by hand, not through SongNames,
// whose copying is under test.
Song named(Song song, const SongNames& names) {
  song.songName = names.songName;
  song.lastLoadedName = names.lastLoadedName;
  song.loadedOnce = names.loadedOnce;
  return song;
}

// What a restore gets back from the file (the song a load makes of its data,
// with the names put on it) against the song and the title's name as they
// were shown.
void expectRestored(const std::string& path, const Song& shown, const std::string& title) {
  SongFileData data;
  SongNames read;
  ASSERT_EQ(readRecoveryFile(path, data, read).status, ReadStatus::Ok);
  EXPECT_EQ(read.title, title);
  Song restored = testing::songFrom(data);
  read.applyTo(restored);
  EXPECT_EQ(testing::songDifferences(shown, restored), std::vector<std::string>{});
}

struct RoundTripCase {
  const char* what;
  Song (*song)();
  SongNames names;
};

const RoundTripCase ROUND_TRIPS[] = {
    {"loaded, then edited under another name",
     testing::songWithHiddenPattern,
     {"groove1", "draft", "groove1", true}},
    {"never loaded, never saved", testing::songWithUnnamedSample, {"", "mysong", "", false}},
    // A song loaded from ".plix" has an empty name but is still offered.
    {"loaded from a file with an empty name", testing::songAtTheLimits, {"", "", "", true}},
    {"saved under names of any bytes",
     testing::songAtTheLimits,
     {"caf\xc3\xa9 \xff", std::string(3000, 'q') + "\n", "line\nfeed", true}},
};

TEST(RecoveryFile, GivesBackEverySongFieldAndTheNamesItWasShownWith) {
  for (const RoundTripCase& c : ROUND_TRIPS) {
    SCOPED_TRACE(c.what);
    ScratchDir folder;
    const Song song = named(c.song(), c.names);
    ASSERT_TRUE(writeRecoveryFile(recoveryIn(folder), song, SongNames::of(song, c.names.title)).ok);
    expectRestored(recoveryIn(folder), song, c.names.title);
    // Any song reader takes it for the song it holds.
    SongFileData plain;
    ASSERT_EQ(readSongFile(recoveryIn(folder), plain).status, ReadStatus::Ok);
    const std::vector<uint8_t> songBytes = encodeSong(song);
    const std::vector<uint8_t> file = testing::readBytes(recoveryIn(folder));
    ASSERT_GT(file.size(), songBytes.size());
    EXPECT_TRUE(std::equal(songBytes.begin(), songBytes.end(), file.begin()));
  }
}

// Files the previous version left behind, which ended the names with the
// label the filename keyboard showed: the label tells whether a song had
// been loaded.
struct EarlierFileCase {
  const char* fixture;
  SongNames names;
};

const EarlierFileCase EARLIER_FILES[] = {
    {"recovery_label_loaded.plix", {"groove1", "draft", "groove1", true}},
    {"recovery_label_unnamed.plix", {"", "mysong", "", true}},
    {"recovery_label_none.plix", {"", "mysong", "", false}},
};

TEST(RecoveryFile, AFileOfThePreviousVersionIsStillRestored) {
  for (const EarlierFileCase& c : EARLIER_FILES) {
    SCOPED_TRACE(c.fixture);
    ASSERT_FALSE(testing::readBytes(fixture(c.fixture)).empty()) << "missing fixture";
    expectRestored(fixture(c.fixture), named(testing::songWithHiddenPattern(), c.names),
                   c.names.title);
  }
}

struct DamageCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> damage;
  ReadStatus expected;
};

TEST(RecoveryFile, RefusesWhatItCannotReadWhole) {
  const std::vector<DamageCase> cases = {
      {"a plain song file", [](std::vector<uint8_t>& b) { b = encodeSong(twoChannels()); },
       ReadStatus::Damaged},
      {"cut inside the mark", [](std::vector<uint8_t>& b) { b.pop_back(); }, ReadStatus::Damaged},
      {"names longer than the file", [](std::vector<uint8_t>& b) { b[b.size() - 9] = 0x7F; },
       ReadStatus::Damaged},
      {"a name running past the block",
       [](std::vector<uint8_t>& b) {
         const size_t block = b[b.size() - 12] | (b[b.size() - 11] << 8);
         b[b.size() - 12 - block] = 0xFF;  // the first name's length
       },
       ReadStatus::Damaged},
      {"the song cut short",
       [](std::vector<uint8_t>& b) {
         const size_t block = b[b.size() - 12] | (b[b.size() - 11] << 8);
         b.erase(b.end() - 12 - static_cast<std::ptrdiff_t>(block) - 40,
                 b.end() - 12 - static_cast<std::ptrdiff_t>(block));
       },
       ReadStatus::Damaged},
      {"an empty file", [](std::vector<uint8_t>& b) { b.clear(); }, ReadStatus::Damaged},
      {"a loaded flag other than 0 or 1", [](std::vector<uint8_t>& b) { b[b.size() - 16] = 2; },
       ReadStatus::Damaged},
      {"the loaded flag cut off",
       [](std::vector<uint8_t>& b) {
         b.erase(b.end() - 16, b.end() - 12);
         b[b.size() - 12] = static_cast<uint8_t>(b[b.size() - 12] - 4);  // the block's length
       },
       ReadStatus::Damaged},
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
    data.bpm = 55;
    SongNames names{"keep", "", "", false};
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
