// The same song renders to the same bytes on every CPU: the fixture was
// written on x86-64 (where the mixer takes its vector paths), and the cross
// builds run this test on arm64 and armhf, through the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tools/plixtowav/tests/test_support.h"

namespace quorvel {
namespace {

std::string fixture(const std::string& name) {
  const char* source = std::getenv("QUORVEL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tools/plixtowav/tests/fixtures/" + name;
}

TEST(RenderFixture, WavEqualsTheX86Render) {
  testing::ScratchDir dir;
  // Samples already in the output format, as the mixer takes them: SDL
  // converts other formats in floating point along paths of its own per CPU,
  // which round differently by a step now and then.
  testing::writeWav(dir / "samples/a.wav", 2, 44100, 16, testing::stereoBytes(test::ramp(700)));
  testing::writeWav(dir / "samples/b.wav", 2, 44100, 16,
                    testing::stereoBytes(testing::Frames(300, {30000, -30000})));
  testing::writeWav(dir / "samples/c.wav", 2, 44100, 16, testing::stereoBytes(test::ramp(500, 3)));

  // Three-millisecond steps; every kind of step, levels that clamp.
  Song song = test::makeSong({"./samples/a.wav", "./samples/b.wav", "./samples/c.wav"}, 3, 0, 4000);
  song.channels[0].left = song.channels[0].right = MAX_LEVEL;
  song.channels[1].left = 40;
  song.channels[2].volume = MAX_LEVEL;
  test::setStep(song.channels[0], 0, Note);
  test::setStep(song.channels[0], 3, Reverse);
  test::setStep(song.channels[0], 5, Offset, 1202);
  test::setStep(song.channels[0], 9, NoteOff);
  test::setStep(song.channels[0], 11, NoteReverseOffset, 2000);
  test::setStep(song.channels[1], 1, NoteReverse);
  test::setStep(song.channels[1], 7, NoteOffset, 400);
  test::setStep(song.channels[2], 2, Note);
  test::setStep(song.channels[2], 8, ReverseOffset, 900);
  test::setStep(song.channels[2], 13, Note);
  test::saveSong(dir / "song.plix", song);

  const test::RunResult r =
      test::runProgram(dir.path(), {"--tail", "0.02", "--soft-clipping", "1", "song.plix"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> rendered = testing::readBytes(dir / "exports/song.wav");
  // QUORVEL_WRITE_FIXTURES=1 writes the fixture instead of comparing (on x86-64).
  if (std::getenv("QUORVEL_WRITE_FIXTURES")) testing::writeBytes(fixture("render.wav"), rendered);
  const std::vector<uint8_t> expected = testing::readBytes(fixture("render.wav"));
  ASSERT_FALSE(expected.empty()) << "missing fixture " << fixture("render.wav");
  ASSERT_EQ(rendered.size(), expected.size());
  const auto difference = std::mismatch(rendered.begin(), rendered.end(), expected.begin());
  EXPECT_TRUE(difference.first == rendered.end())
      << "render.wav differs from the x86-64 fixture from byte "
      << (difference.first - rendered.begin());
}

}  // namespace
}  // namespace quorvel
