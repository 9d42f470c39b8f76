#include "song/song_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include "song/tests/test_helpers.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

void putInt(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int32_t intAt(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

TEST(SongFile, EmptySongIsTheBareHeader) {
  const Song song;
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
  for (int32_t v : {20, 0, 120, 4, 1, 1}) putInt(expected, v);
  for (char ch : std::string("./samples/a.wav\n")) expected.push_back(static_cast<uint8_t>(ch));
  for (int32_t v : {0, 127, 127, 0, 254, 127, 127}) putInt(expected, v);
  for (int s = 0; s < 16; ++s) {
    putInt(expected, s == 3 ? 1 : s == 15 ? 6 : 0);
    putInt(expected, s == 15 ? 0x01020304 : 0);
  }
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
  c.mute();
  c.savedLeft = 11;
  c.savedRight = 22;
  const std::vector<uint8_t> bytes = encodeSong(song);
  const size_t record = 24 + 16;
  EXPECT_EQ(intAt(bytes, record + 0), 0);    // sampleIndex
  EXPECT_EQ(intAt(bytes, record + 4), 11);   // savedLeft
  EXPECT_EQ(intAt(bytes, record + 8), 22);   // savedRight
  EXPECT_EQ(intAt(bytes, record + 12), 1);   // muted
  EXPECT_EQ(intAt(bytes, record + 16), 0);   // volume
  EXPECT_EQ(intAt(bytes, record + 20), 0);   // left
  EXPECT_EQ(intAt(bytes, record + 24), 0);   // right
}

}  // namespace
}  // namespace quorvel
