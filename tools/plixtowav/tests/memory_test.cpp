// What a song costs in memory: a file named many times is decoded once, and a
// render that would lose a sample to memory fails instead of going silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "testing/limits.h"
#include "tools/plixtowav/plixtowav.h"
#include "tools/plixtowav/tests/test_support.h"

namespace quorvel {
namespace {

struct CappedRun {
  int status = -1;
  std::string out;
  std::string err;
};

// plixtowav in this process, in `folder`, with the address space held to
// what the process holds now plus `room` bytes.
CappedRun runCapped(const std::string& folder, std::vector<std::string> args, size_t room) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  args.insert(args.begin(), "plixtowav");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CappedRun r;
  {
    testing::AddressSpaceCap cap(room);
    if (cap.ok())
      r.status = runPlixToWav(static_cast<int>(argv.size()), argv.data(), out, err, false);
  }
  std::filesystem::current_path(before);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A sample of `seconds` of loud stereo frames at samples/a.wav.
void writeSample(const testing::ScratchDir& dir, int seconds) {
  testing::writeWav(
      dir / "samples/a.wav", 2, 44100, 16,
      testing::stereoBytes(testing::Frames(static_cast<size_t>(seconds) * 44100, {9000, -9000})));
}

TEST(PlixToWavMemory, OneFileNamedByEveryChannelIsDecodedOnce) {
  if (const char* why = testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  testing::ScratchDir dir;
  writeSample(dir, 10);  // 1.7 MB: 512 copies would take 900 MB
  std::vector<std::string> spellings;
  for (int c = 0; c < MAX_CHANNELS; ++c)
    spellings.push_back("." + std::string(static_cast<size_t>(c + 1), '/') + "samples/a.wav");
  Song song = test::makeSong(spellings, MAX_CHANNELS, 0, 2000);
  for (Channel& channel : song.channels) test::setStep(channel, 0, Note);
  test::saveSong(dir / "song.plix", song);

  const CappedRun r = runCapped(dir.path(), {"--tail", "0.1", "song.plix"}, 64u << 20);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Finished writing WAV file 'exports/song.wav' (0.212 s).\n");
}

TEST(PlixToWavMemory, ASampleLostToMemoryFailsTheRender) {
  if (const char* why = testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  testing::ScratchDir dir;
  writeSample(dir, 120);  // 21 MB: more than the room, even read straight into place
  Song song = test::makeSong({"./samples/a.wav"}, 1, 0, 2000);
  test::setStep(song.channels[0], 0, Note);
  test::saveSong(dir / "song.plix", song);

  const CappedRun r = runCapped(dir.path(), {"song.plix"}, 16u << 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Not enough memory for the sample \"./samples/a.wav\".\n"
            "Not enough memory for the song's samples.\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"samples", "song.plix"}));
}

// Two gigabytes of 8-bit mono at 4 MHz: nine minutes, short enough once
// converted, but never convertible; refused from its header, not read.
TEST(PlixToWavMemory, AHugeSampleIsRefusedFromItsHeader) {
  if (const char* why = testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  testing::ScratchDir dir;
  std::filesystem::create_directories(dir / "samples");
  testing::writeSparseWav(dir / "samples/a.wav", 1, 4000000, 8, 2u << 30);
  Song song = test::makeSong({"./samples/a.wav"}, 1, 0, 2000);
  test::setStep(song.channels[0], 0, Note);
  test::saveSong(dir / "song.plix", song);

  const CappedRun r = runCapped(dir.path(), {"--tail", "0", "song.plix"}, 64u << 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "WARNING: Sample \"./samples/a.wav\" cannot be loaded: cannot be converted to 44100 Hz "
            "16-bit stereo. Its channels stay silent.\n"
            "None of the song's samples could be loaded: the render would be silent.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"samples", "song.plix"}));
}

}  // namespace
}  // namespace quorvel
