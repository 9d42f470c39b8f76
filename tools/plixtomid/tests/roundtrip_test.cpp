// The same song gives the same file and the same MIDI files on every CPU: the
// fixtures were written on x86-64, and the cross builds run this test on armel,
// arm64, armhf and s390x (big-endian).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tools/plixtomid/converter.h"
#include "testing/songs.h"
#include "tools/plixtomid/tests/test_support.h"

namespace quorvel {
namespace {

std::string fixture(const std::string& name) {
  const char* source = std::getenv("QUORVEL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tools/plixtomid/tests/fixtures/" + name;
}

// QUORVEL_WRITE_FIXTURES=1 writes the fixtures instead of comparing (on x86-64).
void expectSameAsFixture(const std::string& name, const test::Bytes& bytes) {
  if (std::getenv("QUORVEL_WRITE_FIXTURES")) testing::writeBytes(fixture(name), bytes);
  const test::Bytes expected = testing::readBytes(fixture(name));
  ASSERT_FALSE(expected.empty()) << "missing fixture " << fixture(name);
  EXPECT_TRUE(bytes == expected) << name << " differs from the x86-64 fixture";
}

TEST(RoundTrip, SongFileAndMidiFilesEqualTheFixtures) {
  testing::ScratchDir dir;
  const std::string song = dir / "varied.plix";
  ASSERT_TRUE(writeSongFile(song, testing::songAtTheLimits()).ok);
  expectSameAsFixture("varied.plix", testing::readBytes(song));

  SongFileData read;
  ASSERT_EQ(readSongFile(song, read).status, ReadStatus::Ok);
  EXPECT_EQ(read.samplePaths[1], "./samples/caf\xc3\xa9/\xff\x80.wav");

  for (const bool noteOffs : {false, true}) {
    std::ostringstream out;
    const char* plain[] = {"plixtomid", song.c_str()};
    const char* withOffs[] = {"plixtomid", song.c_str(), "nooff"};
    ASSERT_EQ(noteOffs ? runPlixToMid(3, withOffs, out) : runPlixToMid(2, plain, out), 0)
        << out.str();
    expectSameAsFixture(noteOffs ? "varied_nooff.mid" : "varied.mid",
                        testing::readBytes(dir / "varied.mid"));
  }
}

}  // namespace
}  // namespace quorvel
