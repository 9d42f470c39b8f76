// The same song gives the same file and the same MIDI files on every CPU: the
// fixtures were written on x86-64, and the cross builds run this test on armel
// and s390x (big-endian).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sstream>

#include "tools/plixtomid/converter.h"
#include "tools/plixtomid/tests/test_support.h"

namespace quorvel {
namespace {

// Many channels (past the fifteen MIDI channels) and patterns, every step kind
// 0..16, extreme params and tempo, levels across their range and sample paths
// with bytes above 0x7F.
Song variedSong() {
  Song song;
  song.lastPattern = 2;
  song.bpm = INT_MAX;
  song.linesPerBeat = 16;
  song.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  song.sampleBank.append(std::make_unique<Sample>("./samples/caf\xc3\xa9/\xff\x80.wav"));
  song.sampleBank.append(std::make_unique<Sample>("./samples/808/snare.WAV"));
  const int32_t params[] = {0, 1, -1, INT_MIN, INT_MAX, 50, 99, 12345678};
  for (int32_t c = 0; c < 17; ++c) {
    song.channels.emplace_back(c % 3, song.lastPattern);
    Channel& channel = song.channels.back();
    channel.id = c;
    channel.volume = (c * 37) % 255;
    channel.left = (c * 53) % 255;
    channel.right = (c * 71) % 255;
    channel.savedLeft = 254 - c;
    channel.savedRight = c;
    channel.muted = c % 4 == 3 ? 1 : 0;
    for (int32_t p = 0; p <= song.lastPattern; ++p) {
      for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) {
        const int32_t n = c * 7 + p * 16 + s;
        Step& step = channel.patterns[static_cast<size_t>(p)][s];
        step.kind = n % 17;
        step.param = params[static_cast<size_t>(n % 8)];
      }
    }
  }
  return song;
}

std::string fixture(const std::string& name) {
  const char* source = std::getenv("QUORVEL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tools/plixtomid/tests/fixtures/" + name;
}

// QUORVEL_WRITE_FIXTURES=1 writes the fixtures instead of comparing (on x86-64).
void expectSameAsFixture(const std::string& name, const test::Bytes& bytes) {
  if (std::getenv("QUORVEL_WRITE_FIXTURES")) test::writeBytes(fixture(name), bytes);
  const test::Bytes expected = test::readBytes(fixture(name));
  ASSERT_FALSE(expected.empty()) << "missing fixture " << fixture(name);
  EXPECT_TRUE(bytes == expected) << name << " differs from the x86-64 fixture";
}

TEST(RoundTrip, SongFileAndMidiFilesEqualTheFixtures) {
  test::ScratchDir dir;
  const std::string song = dir.file("varied.plix");
  ASSERT_TRUE(writeSongFile(song, variedSong()).ok);
  expectSameAsFixture("varied.plix", test::readBytes(song));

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
                        test::readBytes(dir.file("varied.mid")));
  }
}

}  // namespace
}  // namespace quorvel
