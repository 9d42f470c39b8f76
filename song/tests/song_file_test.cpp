/*
 * Pins down the song file format and the code that writes, checks and reads it. Files are built by
 * hand with putInt or damaged in place with setInt, then parsed from memory, and in many tests
 * from a file too, where both must agree. The layout relied on is a header of six little-endian
 * 32-bit integers, one line per sample path, then for each channel a record of 28 bytes plus 128
 * per pattern. A refused file must leave the caller's SongFileData as it was. Further tests
 * measure heap use, rewrite a file between SongFileReader's open and read, and make saves fail to
 * see that the old file survives.
 */
#include "song/song_file.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "testing/files.h"
#include "testing/limits.h"
#include "testing/songs.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

// Low byte first. Going through uint32_t keeps the shifts well defined for negative values: -9 is
// written as F7 FF FF FF.
void putInt(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The reverse of putInt; four bytes must be there from `offset` on. Each byte is widened before
// the shift, since a byte promoted to int and shifted by 24 could run into the sign bit.
int32_t intAt(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

TEST(SongFile, EmptySongIsTheBareHeader) {
  const Song song;
  // In order: version 20 (0x14), last pattern 0, tempo 120 (0x78), 4 lines per beat, no channels,
  // no samples. The last pattern is an index, so 0 still means one pattern.
  const std::vector<uint8_t> expected = {0x14, 0, 0, 0, 0, 0, 0, 0, 0x78, 0, 0, 0,
                                         0x04, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0};
  EXPECT_EQ(encodeSong(song), expected);
}

TEST(SongFile, OneChannelSongByteForByte) {
  Song song;
  song.sampleBank.append(std::make_unique<Sample>("./samples/a.wav"));  // 15 characters
  ASSERT_TRUE(song.addChannel(0));
  song.channels[0].patterns[0][3] = {1, 0};
  song.channels[0].patterns[0][15] = {6, 0x01020304};

  std::vector<uint8_t> expected;
  // The header again, now with one channel and one sample; the channel count comes before the
  // sample count although the paths come first in the file.
  for (int32_t v : {20, 0, 120, 4, 1, 1}) putInt(expected, v);
  for (char ch : std::string("./samples/a.wav\n")) expected.push_back(static_cast<uint8_t>(ch));
  // Sample 0, saved levels 127 and 127, not muted, volume 254, left 127, right 127: what
  // addChannel gives a new channel.
  for (int32_t v : {0, 127, 127, 0, 254, 127, 127}) putInt(expected, v);
  // A pattern is 16 steps of two integers, the kind first, which makes 128 bytes.
  for (int s = 0; s < 16; ++s) {
    putInt(expected, s == 3 ? 1 : s == 15 ? 6 : 0);
    putInt(expected, s == 15 ? 0x01020304 : 0);
  }
  // 24 for the header, 16 for the path and its line end, 28 for the fields and 128 for one
  // pattern.
  ASSERT_EQ(expected.size(), 196u);
  EXPECT_EQ(encodeSong(song), expected);
}

TEST(SongFile, RecordFieldsAreInFileOrder) {
  Song song;
  song.sampleBank.append(std::make_unique<Sample>("./samples/a.wav"));
  song.addChannel(0);
  Channel& c = song.channels[0];
  c.left = 100;
  c.right = 40;
  c.volume = 140;
  // The zeros expected for volume, left and right come from this call, made after 100, 40 and 140
  // were set. The saved levels are written after it, so nothing it does to them can replace 11 and
  // 22.
  c.mute();
  c.savedLeft = 11;
  c.savedRight = 22;
  const std::vector<uint8_t> bytes = encodeSong(song);
  // The header, then a path of 15 characters with its line end: the record starts at 40.
  const size_t record = 24 + 16;
  EXPECT_EQ(intAt(bytes, record + 0), 0);   // sampleIndex
  EXPECT_EQ(intAt(bytes, record + 4), 11);  // savedLeft
  EXPECT_EQ(intAt(bytes, record + 8), 22);  // savedRight
  EXPECT_EQ(intAt(bytes, record + 12), 1);  // muted
  EXPECT_EQ(intAt(bytes, record + 16), 0);  // volume
  EXPECT_EQ(intAt(bytes, record + 20), 0);  // left
  EXPECT_EQ(intAt(bytes, record + 24), 0);  // right
}

// Bytes laid out by hand, every field a different value, so that a field
// read from a neighbour's place shows.
TEST(SongFile, ReadsEveryFieldFromItsPlace) {
  std::vector<uint8_t> bytes;
  // Version 19, last pattern 0, tempo 97, 3 lines per beat, 1 channel, 2 samples.
  for (int32_t v : {19, 0, 97, 3, 1, 2}) putInt(bytes, v);
  for (char ch : std::string("./a.wav\n./b.wav\n")) bytes.push_back(static_cast<uint8_t>(ch));
  // The volume of 33 is not the sum of 44 and 55, and the file is still accepted: each level is
  // taken as it stands.
  for (int32_t v : {1, 11, 22, 1, 33, 44, 55}) putInt(bytes, v);
  for (int s = 0; s < 16; ++s) {
    // A single step is filled, with a negative second value that must come back with its sign. The
    // others are zero bytes, which have to read as a default Step.
    putInt(bytes, s == 5 ? 7 : 0);
    putInt(bytes, s == 5 ? -9 : 0);
  }
  SongFileData data;
  const ReadResult r = parseSongFile(bytes.data(), bytes.size(), data);
  ASSERT_EQ(r.status, ReadStatus::Ok) << r.reason;
  EXPECT_EQ(data.version, 19);
  EXPECT_EQ(data.lastPattern, 0);
  EXPECT_EQ(data.bpm, 97);
  EXPECT_EQ(data.linesPerBeat, 3);
  EXPECT_EQ(data.samplePaths, (std::vector<std::string>{"./a.wav", "./b.wav"}));
  ASSERT_EQ(data.channels.size(), 1u);
  const Channel& c = data.channels[0];
  EXPECT_EQ(c.sampleIndex, 1);
  EXPECT_EQ(c.savedLeft, 11);
  EXPECT_EQ(c.savedRight, 22);
  EXPECT_EQ(c.muted, 1);
  EXPECT_EQ(c.volume, 33);
  EXPECT_EQ(c.left, 44);
  EXPECT_EQ(c.right, 55);
  ASSERT_EQ(c.patterns.size(), 1u);
  for (int s = 0; s < 16; ++s)
    EXPECT_EQ(c.patterns[0][s], (s == 5 ? Step{7, -9} : Step{})) << "step " << s;
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

using testing::ScratchDir;

TEST(SongFile, SaveAndLoadKeepTheSong) {
  ScratchDir dir;
  const Song song = testing::songWithHiddenPattern();
  ASSERT_TRUE(writeSongFile(dir / "song.plix", song).ok);

  SongFileData data;
  const ReadResult r = readSongFile(dir / "song.plix", data);
  ASSERT_EQ(r.status, ReadStatus::Ok) << r.reason;
  EXPECT_EQ(data.version, 20);
  // The index of the last pattern, so each channel comes back with four.
  EXPECT_EQ(data.lastPattern, 3);
  EXPECT_EQ(data.bpm, 97);
  EXPECT_EQ(data.linesPerBeat, 3);
  EXPECT_EQ(data.samplePaths,
            (std::vector<std::string>{"./samples/kick.wav", "./samples/drums/snare01.WAV"}));
  ASSERT_EQ(data.channels.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Channel& in = data.channels[i];
    const Channel& was = song.channels[i];
    // A record holds no id; channels are numbered by their place in the file.
    EXPECT_EQ(in.id, static_cast<int32_t>(i));
    EXPECT_EQ(in.sampleIndex, was.sampleIndex);
    EXPECT_EQ(in.volume, was.volume);
    EXPECT_EQ(in.left, was.left);
    EXPECT_EQ(in.right, was.right);
    EXPECT_EQ(in.savedLeft, was.savedLeft);
    EXPECT_EQ(in.savedRight, was.savedRight);
    EXPECT_EQ(in.muted, was.muted);
    ASSERT_EQ(in.patterns.size(), 4u);  // patterns beyond the song's end are not saved
    for (size_t p = 0; p < 4; ++p)
      EXPECT_EQ(in.patterns[p], was.patterns[p]) << "channel " << i << " pattern " << p;
  }
  // Done on a copy, to show that the saved levels in the file are enough to undo the mute: left
  // 200 and right 54 come back, and the volume is their sum.
  Channel muted = data.channels[2];
  muted.unmute();
  EXPECT_EQ(muted.left, 200);
  EXPECT_EQ(muted.right, 54);
  EXPECT_EQ(muted.volume, 254);
}

TEST(SongFile, ReadsWhatEncodeWrites) {
  const Song song = testing::songWithHiddenPattern();
  const std::vector<uint8_t> bytes = encodeSong(song);
  // Two path lines of 18 + 1 and 27 + 1 bytes, then three records with four patterns each: 1691
  // bytes in all.
  EXPECT_EQ(bytes.size(), 24u + 19 + 28 + 3 * (28 + 4 * 128));
  SongFileData data;
  ASSERT_EQ(parseSongFile(bytes.data(), bytes.size(), data).status, ReadStatus::Ok);
  EXPECT_EQ(data.channels[1].patterns[1][7], (Step{13, -42}));
}

// A valid file to damage: lastPattern 1, two samples, two channels.
std::vector<uint8_t> goodFile() {
  Song song;
  song.growLastPattern();
  song.sampleBank.append(std::make_unique<Sample>("./samples/a.wav"));
  song.sampleBank.append(std::make_unique<Sample>("./samples/b.wav"));
  song.addChannel(0);
  song.addChannel(1);
  return encodeSong(song);
}
// Both paths have 15 characters and a line end, so the first record starts at 56.
constexpr size_t FIRST_RECORD = 24 + 16 + 16;
// The fields and two patterns, 284 bytes. The second record therefore starts at 340 and the whole
// file has 624 bytes.
constexpr size_t RECORD = 28 + 2 * 128;

// Overwrites in place and does not grow the vector: offset + 3 must lie inside it, also after a
// test has cut the file.
void setInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes read from memory and from a file in `dir`, which must come to
// the same result and the same song; the file's reading is returned. `data`
// starts as the caller's object and stays so unless the file is accepted.
ReadResult readBothWays(const ScratchDir& dir, const std::vector<uint8_t>& bytes,
                        SongFileData& data) {
  testing::writeBytes(dir / "song.plix", bytes);
  // Copied before either read, so both start from the same object and the comparison below also
  // covers what a refusal leaves behind.
  SongFileData fromMemory = data;
  const ReadResult memory = parseSongFile(bytes.data(), bytes.size(), fromMemory);
  const ReadResult file = readSongFile(dir / "song.plix", data);
  EXPECT_EQ(memory.status, file.status);
  EXPECT_EQ(memory.reason, file.reason);
  EXPECT_EQ(memory.version, file.version);
  EXPECT_TRUE(fromMemory == data) << "memory and file read different songs";
  return file;
}

struct Damage {
  const char* what;
  size_t keep;    // bytes of the good file kept (SIZE_MAX: all)
  size_t offset;  // where `value` is written (SIZE_MAX: nowhere)
  int32_t value;
  // Searched for inside the message, so "level" serves for any of the five level fields.
  const char* reason;  // part of the reason given
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.what; }

// Header fields lie at 0, 4, 8 and so on up to 20. Inside a record, 0 is the sample index, 4 and 8
// the saved levels, 12 the mute flag, 16 the volume, 20 and 24 left and right. The value 42999
// passes the range check that stops 43000, so that case is refused for the file's size alone.
const Damage DAMAGES[] = {
    {"empty file", 0, SIZE_MAX, 0, "shorter than its header"},
    {"header cut short", 23, SIZE_MAX, 0, "shorter than its header"},
    {"path line cut short", 24 + 20, SIZE_MAX, 0, "shorter than its sample list"},
    // With no records to miss, only the cut line tells that the file is short.
    {"last path line cut, no channels", 24 + 16 + 10, 16, 0, "shorter than its sample list"},
    {"more samples than bytes", SIZE_MAX, 20, 1000000000, "shorter than its sample list"},
    {"record cut short", FIRST_RECORD + 2 * RECORD - 1, SIZE_MAX, 0,
     "shorter than its channel records"},
    {"more channels than records", SIZE_MAX, 16, 3, "shorter than its channel records"},
    {"huge song in a small file", SIZE_MAX, 4, 42999, "shorter than its channel records"},
    {"negative lastPattern", SIZE_MAX, 4, -1, "pattern count -1"},
    {"lastPattern 43000", SIZE_MAX, 4, 43000, "pattern count 43000"},
    {"bpm 0", SIZE_MAX, 8, 0, "tempo 0"},
    {"negative bpm", SIZE_MAX, 8, -120, "tempo -120"},
    {"linesPerBeat 0", SIZE_MAX, 12, 0, "lines per beat 0"},
    {"linesPerBeat 17", SIZE_MAX, 12, 17, "lines per beat 17"},
    {"negative channelCount", SIZE_MAX, 16, -1, "channel count -1"},
    {"channelCount 513", SIZE_MAX, 16, 513, "channel count 513"},
    {"negative sampleCount", SIZE_MAX, 20, -1, "sample count -1"},
    {"sampleIndex past the list", SIZE_MAX, FIRST_RECORD + RECORD, 2, "channel 1 names sample 2"},
    {"negative sampleIndex", SIZE_MAX, FIRST_RECORD, -1, "channel 0 names sample -1"},
    {"muted 2", SIZE_MAX, FIRST_RECORD + 12, 2, "mute flag 2"},
    {"muted -1", SIZE_MAX, FIRST_RECORD + RECORD + 12, -1, "mute flag -1"},
    {"savedLeft 255", SIZE_MAX, FIRST_RECORD + 4, 255, "level"},
    {"savedRight -1", SIZE_MAX, FIRST_RECORD + 8, -1, "level"},
    {"volume 255", SIZE_MAX, FIRST_RECORD + 16, 255, "level"},
    {"left -1", SIZE_MAX, FIRST_RECORD + 20, -1, "level"},
    {"right 1000", SIZE_MAX, FIRST_RECORD + RECORD + 24, 1000, "level"},
};

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, IsRefusedWithItsReason) {
  const Damage& d = GetParam();
  std::vector<uint8_t> bytes = goodFile();
  // The cut comes first, so the writes that follow land only in bytes that are kept: the cut path
  // line keeps 50 bytes and changes offset 16.
  if (d.keep != SIZE_MAX) bytes.resize(d.keep);
  // Version 19 differs from the default, which shows that the reported version was read from the
  // file. An empty file has no room for it. With 23 bytes it is there, yet the default is
  // expected, because the header counts only when it is whole.
  if (bytes.size() >= 4) setInt(bytes, 0, 19);
  if (d.offset != SIZE_MAX) setInt(bytes, d.offset, d.value);

  ScratchDir dir;
  SongFileData data;
  data.bpm = 33;  // the caller's object stays as it was
  const ReadResult r = readBothWays(dir, bytes, data);
  EXPECT_EQ(r.status, ReadStatus::Damaged);
  EXPECT_NE(r.reason.find(d.reason), std::string::npos) << "reason: " << r.reason;
  EXPECT_EQ(data.bpm, 33);
  EXPECT_TRUE(data.channels.empty());
  // The header's version is reported even though the file is refused.
  EXPECT_EQ(r.version, bytes.size() >= 24 ? 19 : SONG_FILE_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFile, ::testing::ValuesIn(DAMAGES),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           // googletest accepts only letters, digits and underscores here, so "bpm
                           // 0" becomes "bpm_0" and "muted -1" becomes "muted__1". The results
                           // must stay distinct, since two equal names in a suite are an error.
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A file cut anywhere before its end is refused, read from memory or from a
// file alike, wherever the cut falls: in the header, in a path line (the last
// one of a song without channels included), in a record.
TEST(SongFile, EveryCutIsRefused) {
  std::vector<uint8_t> pathsOnly = goodFile();
  // Offset 16 is the channel count. With no channels and the file ending where the first record
  // would start, the last byte is a line end, and losing just that byte must be noticed.
  setInt(pathsOnly, 16, 0);
  pathsOnly.resize(FIRST_RECORD);
  ScratchDir dir;
  for (const std::vector<uint8_t>& whole : {goodFile(), pathsOnly}) {
    SongFileData data;
    // The uncut file has to be accepted, or the refusals below would prove nothing.
    ASSERT_EQ(readBothWays(dir, whole, data).status, ReadStatus::Ok);
    for (size_t keep = 0; keep < whole.size(); ++keep) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(keep));
      SongFileData partial;
      EXPECT_EQ(readBothWays(dir, cut, partial).status, ReadStatus::Damaged)
          << "cut after " << keep << " of " << whole.size() << " bytes";
    }
  }
}

struct Accepted {
  const char* what;
  size_t offset;
  int32_t value;
};

// The offsets are those of the damage table; FIRST_RECORD + 28 is the kind of channel 0's first
// step. Kinds are not checked on reading, so 99 passes.
const Accepted ACCEPTED[] = {
    {"version 19", 0, 19},
    {"bpm 1", 8, 1},
    {"linesPerBeat 1", 12, 1},
    {"linesPerBeat 16", 12, 16},
    {"unknown step kind", FIRST_RECORD + 28, 99},
    {"levels at 254", FIRST_RECORD + 4, 254},
};

TEST(SongFile, AcceptsValuesAtTheirLimits) {
  for (const Accepted& a : ACCEPTED) {
    std::vector<uint8_t> bytes = goodFile();
    setInt(bytes, a.offset, a.value);
    SongFileData data;
    const ReadResult r = parseSongFile(bytes.data(), bytes.size(), data);
    EXPECT_EQ(r.status, ReadStatus::Ok) << a.what << ": " << r.reason;
  }
  // Being accepted is not enough: an older version number and an unknown kind must also be kept as
  // they are in the file.
  std::vector<uint8_t> bytes = goodFile();
  setInt(bytes, 0, 19);
  setInt(bytes, FIRST_RECORD + 28, 99);
  SongFileData data;
  ASSERT_EQ(parseSongFile(bytes.data(), bytes.size(), data).status, ReadStatus::Ok);
  EXPECT_EQ(data.version, 19);
  EXPECT_EQ(data.channels[0].patterns[0][0].kind, 99);
}

TEST(SongFile, IgnoresBytesAfterTheLastRecord) {
  std::vector<uint8_t> bytes = goodFile();
  const size_t size = bytes.size();
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
  SongFileData data;
  ASSERT_EQ(parseSongFile(bytes.data(), bytes.size(), data).status, ReadStatus::Ok);
  EXPECT_EQ(data.channels.size(), 2u);
  // Ties the two constants to what encodeSong really writes; the damage tables aim at the wrong
  // fields if the layout moves.
  EXPECT_EQ(size, FIRST_RECORD + 2 * RECORD);
}

TEST(SongFile, FullSizeLimitsAreAccepted) {
  // 512 channels, the most the file may hold.
  Song song;
  song.sampleBank.append(std::make_unique<Sample>("./samples/a.wav"));
  for (int i = 0; i < MAX_CHANNELS; ++i) ASSERT_TRUE(song.addChannel(0));
  const std::vector<uint8_t> bytes = encodeSong(song);
  SongFileData data;
  ASSERT_EQ(parseSongFile(bytes.data(), bytes.size(), data).status, ReadStatus::Ok);
  EXPECT_EQ(data.channels.size(), 512u);
  // Numbered from 0 by place. One channel more is refused, as the damage table shows.
  EXPECT_EQ(data.channels.back().id, 511);
}

TEST(SongFile, LargeFileReadsBackAcrossBufferRefills) {
  // Paths and records both larger than the reader's buffer, with odd sizes so
  // that lines and records straddle its refills.
  Song song;
  // The run of 0 to 60 letters and the growing number vary the line length, so line ends keep
  // falling at different places in the buffer.
  for (int i = 0; i < 30000; ++i)
    song.sampleBank.append(std::make_unique<Sample>(
        "./samples/" + std::string(static_cast<size_t>(i % 61), 'p') + std::to_string(i) + ".wav"));
  song.sampleBank.append(
      std::make_unique<Sample>("./samples/" + std::string(3 << 20, 'q') + ".wav"));
  // An empty path is written as a bare line end and still counts as a sample, here number 30001.
  song.sampleBank.append(std::make_unique<Sample>(""));
  // Makes 9000 patterns, so a record takes 28 + 9000 * 128 = 1,152,028 bytes. It is set before the
  // channels are added, as the loop writes into their patterns up to this index.
  song.lastPattern = 8999;
  for (int i = 0; i < 3; ++i) {
    // The channels name samples 30000 and 30001, the 3 MiB path and the empty one, so an index
    // shifted by a lost or split line would be out of range or wrong.
    song.addChannel(30000 + i % 2);
    for (int32_t p = 0; p <= song.lastPattern; p += 7)
      song.channels.back().patterns[static_cast<size_t>(p)][p % 16] = {p % 9, p * i};
  }
  ScratchDir dir;
  ASSERT_TRUE(writeSongFile(dir / "big.plix", song).ok);
  // What goes to disk must match the encoding in memory byte for byte.
  EXPECT_EQ(testing::readBytes(dir / "big.plix"), encodeSong(song));

  SongFileData data;
  const ReadResult r = readSongFile(dir / "big.plix", data);
  ASSERT_EQ(r.status, ReadStatus::Ok) << r.reason;
  ASSERT_EQ(data.samplePaths.size(), 30002u);
  for (int i = 0; i < song.sampleBank.size(); ++i)
    ASSERT_EQ(data.samplePaths[static_cast<size_t>(i)], song.sampleBank[i].path) << i;
  ASSERT_EQ(data.channels.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(data.channels[i].sampleIndex, song.channels[i].sampleIndex);
    EXPECT_TRUE(data.channels[i].patterns == song.channels[i].patterns) << "channel " << i;
  }
}

// Records are read many to a call: every channel keeps its own fields and
// steps, and a bad value in a later record is still refused with its own
// channel, from memory and from a file alike.
TEST(SongFile, ManyRecordsKeepTheirPlaces) {
  Song song;
  song.lastPattern = 63;  // 8 KB records: dozens of them fill one read
  song.sampleBank.append(std::make_unique<Sample>("./samples/a.wav"));
  song.sampleBank.append(std::make_unique<Sample>("./samples/b.wav"));
  for (int32_t i = 0; i < 100; ++i) {
    song.addChannel(i % 2);
    Channel& c = song.channels.back();
    // Stays within the 0 to 254 allowed for a level.
    c.left = i;
    // Each filled step carries its channel and its pattern number, so a pattern that ends up in
    // the wrong place or channel does not compare equal.
    for (int32_t p = 0; p <= song.lastPattern; ++p)
      c.patterns[static_cast<size_t>(p)][p % 16] = {i, p};
  }
  const std::vector<uint8_t> good = encodeSong(song);
  ScratchDir dir;
  SongFileData data;
  ASSERT_EQ(readBothWays(dir, good, data).status, ReadStatus::Ok);
  ASSERT_EQ(data.channels.size(), 100u);
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(data.channels[i].id, static_cast<int32_t>(i));
    EXPECT_EQ(data.channels[i].left, song.channels[i].left) << "channel " << i;
    EXPECT_TRUE(data.channels[i].patterns == song.channels[i].patterns) << "channel " << i;
  }

  const size_t record = 28 + 64 * 128;
  // Counted back from the end, which needs no path lengths: 100 records of 8220 bytes are the tail
  // of the file.
  const size_t firstRecord = good.size() - 100 * record;
  // The first, one in the middle and the last. Each starts from a fresh copy, so there is a single
  // bad record at a time and the reason must name that channel.
  for (size_t channel : {0, 47, 99}) {
    std::vector<uint8_t> bad = good;
    setInt(bad, firstRecord + channel * record + 12, 2);  // muted
    SongFileData refused;
    refused.bpm = 33;
    const ReadResult r = readBothWays(dir, bad, refused);
    EXPECT_EQ(r.status, ReadStatus::Damaged);
    EXPECT_EQ(r.reason, "channel " + std::to_string(channel) + " has mute flag 2");
    EXPECT_EQ(refused.bpm, 33);
    EXPECT_TRUE(refused.channels.empty());
  }
}

// Room the path text was given for bytes that turned out to follow the last
// record is given back: a song does not hold what it ignored.
TEST(SongFile, BytesAfterTheLastRecordAreNotHeld) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator does not report to mallinfo2";
#endif
  constexpr int32_t lines = 100000;
  // The filler is 7, which is no line end: a reader looking for lines cannot find one in the 4 MiB
  // tail.
  std::vector<uint8_t> bytes(24 + lines + (size_t{4} << 20), 7);
  // Clears the header before its fields are set. The channel count at 16 stays 0, so no records
  // follow and the file's content ends with the last path line.
  std::fill(bytes.begin(), bytes.begin() + 24, 0);
  setInt(bytes, 0, 20);
  setInt(bytes, 8, 120);
  setInt(bytes, 12, 4);
  setInt(bytes, 20, lines);
  std::fill(bytes.begin() + 24, bytes.begin() + 24 + lines, '\n');
  ScratchDir dir;
  testing::writeBytes(dir / "song.plix", bytes);
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "file" : "memory");
    SongFileData data;
    const size_t before = ::mallinfo2().uordblks;
    const ReadResult r = fromFile ? readSongFile(dir / "song.plix", data)
                                  : parseSongFile(bytes.data(), bytes.size(), data);
    ASSERT_EQ(r.status, ReadStatus::Ok) << r.reason;
    // The line ends (8 bytes a line), not the 4 MB that followed.
    EXPECT_LT(::mallinfo2().uordblks - before, size_t{1} << 20);
    EXPECT_EQ(data.samplePaths.size(), static_cast<size_t>(lines));
  }
}

TEST(SongFile, UnreadablePathsCannotBeOpened) {
  ScratchDir dir;
  SongFileData data;
  EXPECT_EQ(readSongFile(dir / "missing.plix", data).status, ReadStatus::CannotOpen);
  // Opening a folder for reading succeeds on Linux, so the reader has to look at the file type to
  // refuse it here.
  EXPECT_EQ(readSongFile(dir.path(), data).status, ReadStatus::CannotOpen);
}

// A named pipe would keep open() waiting for a writer: it is refused at once.
TEST(SongFile, NamedPipeIsRefusedWithoutWaiting) {
  ScratchDir dir;
  testing::NamedPipe pipe(dir / "pipe.plix");
  ASSERT_TRUE(pipe.made());
  SongFileData data;
  ReadResult result;
  const long long ms =
      testing::millisecondsOf([&] { result = readSongFile(dir / "pipe.plix", data); });
  EXPECT_EQ(result.status, ReadStatus::CannotOpen);
  // The time is checked besides the status, since a read that waited first and failed later would
  // give the same status.
  EXPECT_LT(ms, 1500);
}

// A file of nothing but empty path lines is held as one block of text, not
// as a string object (32 bytes) per line.
TEST(SongFile, ManyEmptyPathLinesStayCompact) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator does not report to mallinfo2";
#endif
  std::vector<uint8_t> bytes(24, 0);
  bytes[0] = 20;
  bytes[8] = 120;
  bytes[12] = 4;
  constexpr int32_t lines = 200000;
  // The sample count, low byte first: 200000 is written as 40 0D 03 00 in hexadecimal.
  for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<uint8_t>(lines >> (8 * i));
  bytes.resize(bytes.size() + lines, '\n');
  SongFileData data;
  const size_t before = ::mallinfo2().uordblks;
  ASSERT_EQ(parseSongFile(bytes.data(), bytes.size(), data).status, ReadStatus::Ok);
  const size_t held = ::mallinfo2().uordblks - before;
  // The file has 200,024 bytes, so the limit is about 2 million; string objects of 32 bytes would
  // need 6.4 million for the lines alone.
  EXPECT_LT(held, 10 * bytes.size());
  ASSERT_EQ(data.samplePaths.size(), static_cast<size_t>(lines));
  EXPECT_EQ(data.samplePaths[0], "");
  EXPECT_EQ(data.samplePaths[lines - 1], "");
}

// The check a reload makes before freeing the current song reads a record's
// fields and passes over its steps: it holds a small buffer, not the song,
// and foretells what the song will hold.
TEST(SongFileReader, ChecksWithoutHoldingTheSong) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator does not report to mallinfo2";
#endif
  Song song;
  // A thousand patterns make a record of 128,028 bytes, and 64 of them fill the 8 MB.
  song.lastPattern = 999;
  song.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  for (int i = 0; i < 64; ++i) song.addChannel(0);
  ScratchDir dir;
  ASSERT_TRUE(writeSongFile(dir / "big.plix", song).ok);  // 8 MB

  SongFileReader reader;
  size_t before = ::mallinfo2().uordblks;
  ASSERT_EQ(reader.open(dir / "big.plix").status, ReadStatus::Ok);
  // By now the whole file has been checked, yet less is held than one record takes.
  EXPECT_LT(::mallinfo2().uordblks - before, size_t{128} << 10);
  EXPECT_EQ(reader.header().lastPattern, 999);

  SongFileData data;
  // Read again after the open, so that what the reader itself holds is not counted with the song.
  before = ::mallinfo2().uordblks;
  ASSERT_EQ(reader.read(data).status, ReadStatus::Ok);
  const double held = static_cast<double>(::mallinfo2().uordblks - before);
  // The ratio may be off by one percent, so songBytes has to cover the patterns and nearly all
  // that goes with them.
  EXPECT_NEAR(static_cast<double>(reader.songBytes()) / held, 1.0, 0.01);
  EXPECT_EQ(data.channels.size(), 64u);
}

// A file rewritten in place between the check and the read: the read checks
// again and keeps nothing of a file that no longer holds together.
struct Rewrite {
  const char* what;
  size_t keep;    // bytes of the good file kept (SIZE_MAX: all)
  size_t offset;  // where `value` is written (SIZE_MAX: nowhere)
  int32_t value;
  // The answer expected from the read; the open before it has accepted the undamaged file.
  ReadStatus status;
};
void PrintTo(const Rewrite& r, std::ostream* os) { *os << r.what; }

// "cut short" ends after 340 bytes, the first record, while the header still promises two. The
// changed step lies at 56 + 28 + 24 = 108, the kind of step 3 in channel 0, as a step takes 8
// bytes.
const Rewrite REWRITES[] = {
    {"cut short", FIRST_RECORD + RECORD, SIZE_MAX, 0, ReadStatus::Damaged},
    {"emptied", 0, SIZE_MAX, 0, ReadStatus::Damaged},
    {"sample index no longer listed", SIZE_MAX, FIRST_RECORD + RECORD, 5, ReadStatus::Damaged},
    {"a step changed", SIZE_MAX, FIRST_RECORD + 28 + 8 * 3, 7, ReadStatus::Ok},
};

class FileRewrittenAfterTheCheck : public ::testing::TestWithParam<Rewrite> {};

TEST_P(FileRewrittenAfterTheCheck, IsReadAsItIsNow) {
  const Rewrite& w = GetParam();
  ScratchDir dir;
  std::vector<uint8_t> bytes = goodFile();
  testing::writeBytes(dir / "song.plix", bytes);
  SongFileReader reader;
  ASSERT_EQ(reader.open(dir / "song.plix").status, ReadStatus::Ok);

  if (w.keep != SIZE_MAX) bytes.resize(w.keep);
  if (w.offset != SIZE_MAX) setInt(bytes, w.offset, w.value);
  // Writing in place matters: a new file renamed over this path would leave an already opened
  // reader with the old content.
  testing::writeBytes(dir / "song.plix", bytes);  // the same file, truncated and written

  SongFileData data;
  data.bpm = 33;
  EXPECT_EQ(reader.read(data).status, w.status);
  if (w.status == ReadStatus::Ok) {
    // The new step shows that the read takes the bytes of now, not something remembered from the
    // check.
    EXPECT_EQ(data.channels[0].patterns[0][3].kind, 7);
  } else {
    EXPECT_EQ(data.bpm, 33);
    EXPECT_TRUE(data.channels.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FileRewrittenAfterTheCheck, ::testing::ValuesIn(REWRITES),
                         [](const ::testing::TestParamInfo<Rewrite>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// --- Writing -----------------------------------------------------------------

class SongFileWrite : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Not a song at all, so a comparison tells at once whether the earlier file is still there.
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const Song song = testing::songWithHiddenPattern();
};

TEST_F(SongFileWrite, ReplacesAnExistingFileWhole) {
  testing::writeBytes(dir / "song.plix", old);
  ::chmod((dir / "song.plix").c_str(), 0640);
  // The mode given above, 0640, is not the 0644 a new file gets under a mask of 022, so there the
  // mode checked below can only come from the replaced file.
  ASSERT_TRUE(writeSongFile(dir / "song.plix", song).ok);
  EXPECT_EQ(testing::readBytes(dir / "song.plix"), encodeSong(song));
  // A temporary file left beside the song would show up here.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"song.plix"});
  struct stat st;
  ASSERT_EQ(::stat((dir / "song.plix").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions
}

TEST_F(SongFileWrite, NewFileGetsTheUsualPermissions) {
  // The mask belongs to the whole process, so it is set to a known value and put back before an
  // assertion can leave the test. 0666 without 022 gives 0644.
  const mode_t mask = ::umask(022);
  const WriteResult r = writeSongFile(dir / "new.plix", song);
  ::umask(mask);
  ASSERT_TRUE(r.ok) << r.reason;
  struct stat st;
  ASSERT_EQ(::stat((dir / "new.plix").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(SongFileWrite, MissingDirectoryFails) {
  const WriteResult r = writeSongFile(dir / "saves/song.plix", song);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.reason.empty());
  // The save must not create the folder it lacks, nor leave something in the one above.
  EXPECT_TRUE(dir.names().empty());
}

TEST_F(SongFileWrite, FolderInTheWayIsRefusedAndKept) {
  ::mkdir((dir / "song.plix").c_str(), 0755);  // a directory cannot be replaced by a file
  // With a file inside, the test can also see that the folder's content was not touched.
  testing::writeBytes(dir / "song.plix/inside", old);
  const WriteResult r = writeSongFile(dir / "song.plix", song);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reason, "Output is a folder: " + (dir / "song.plix"));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"song.plix"});
  EXPECT_EQ(testing::readBytes(dir / "song.plix/inside"), old);
}

TEST_F(SongFileWrite, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  testing::writeBytes(dir / "song.plix", old);
  // A file size limit makes the write itself fail, even for root.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered, since an ordinary process may raise that again but not the
  // hard one. The song takes 1691 bytes, so writing it runs past 100.
  small.rlim_cur = 100;
  // Going past the limit raises SIGXFSZ, which by default ends the process; with the signal
  // ignored, write fails with EFBIG instead.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const WriteResult r = writeSongFile(dir / "song.plix", song);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Put back after the limit, so there is no moment when the limit holds and the signal could end
  // the test run.
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.reason.find("write"), std::string::npos) << r.reason;
  EXPECT_EQ(testing::readBytes(dir / "song.plix"), old);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"song.plix"});
}

TEST_F(SongFileWrite, PathWithALineFeedIsRefused) {
  Song bad = testing::songWithHiddenPattern();
  // Paths are stored one to a line, so this one would be read back as two samples and shift all
  // that follows. The save has to refuse it and leave the old file as it was.
  bad.sampleBank.append(std::make_unique<Sample>("./samples/a\nb.wav"));
  testing::writeBytes(dir / "song.plix", old);
  EXPECT_FALSE(writeSongFile(dir / "song.plix", bad).ok);
  EXPECT_EQ(testing::readBytes(dir / "song.plix"), old);
}

}  // namespace
}  // namespace quorvel
